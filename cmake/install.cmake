# What `cmake --install build --prefix P` puts under P, and the Debian package
# that `cpack -G DEB` makes of the same files in the build folder:
#   bin/3dfxwrec                      the launcher
#   lib/3dfxwrec/3dfxwrec-window.so   the window, which the launcher opens from there
#   share/3dfxwrec/demo/              the demo: the installer file of the stand-in
#                                     payload and C/, its drive (tools/)
#   share/doc/3dfxwrec/README.md      the README
# and the manual page, the copyright, the changelog, the menu entry, the icon
# and the bash completion (packaging/).

include(GNUInstallDirs)

install(TARGETS 3dfxwrec RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(HAVE_SDL)
  # A private plugin beside bin/, where the launcher looks for it
  # (../lib/3dfxwrec), not a library for other programs.
  install(TARGETS 3dfxwrec-window LIBRARY DESTINATION lib/3dfxwrec)
endif()

# The installed binaries go without their symbols and the compiler's notes, as
# Debian's own packages do; the build folder keeps them for the debugger.
option(INSTALL_STRIPPED "Strip the launcher and the window module when installing" ON)
find_program(STRIP_EXECUTABLE NAMES strip)
if(INSTALL_STRIPPED AND STRIP_EXECUTABLE)
  set(stripped "${CMAKE_INSTALL_BINDIR}/3dfxwrec")
  if(HAVE_SDL)
    list(APPEND stripped "lib/3dfxwrec/3dfxwrec-window.so")
  endif()
  install(CODE "
    foreach(file ${stripped})
      set(path \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${file}\")
      execute_process(COMMAND \"${STRIP_EXECUTABLE}\" --strip-unneeded
                              --remove-section=.comment --remove-section=.note \"\${path}\"
                      RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR \"Could not strip \${path}.\")
      endif()
    endforeach()")
endif()

add_subdirectory(packaging)

set(CPACK_PACKAGE_NAME 3dfxwrec)
set(CPACK_PACKAGE_VENDOR "${PROJECT_VENDOR}")
set(PACKAGE_MAINTAINER "3DfxWrec developers <3dfxwrec@users.noreply.github.com>" CACHE STRING
    "The Debian package's Maintainer field: a name and a mail address")
set(CPACK_PACKAGE_CONTACT "${PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "3DfxWrec.exe is a self-contained graphical DOS installer that copies ten patch\n\
files into a game's directory. The launcher 3dfxwrec runs it on a model PC (EGA\n\
graphics, keyboard, mouse, speaker, DOS drives on host folders), in a window or\n\
headless with scripted input.")
# install(CODE) above has stripped them already.
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The package's own revision of the release: packaging/changelog's first entry.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
# A model PC to run a DOS program on: the section of emulators.
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The completion of the options works where bash-completion is installed.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
# The libraries that the launcher links (SDL2 for the window, the C++ runtime) become
# the package's dependencies: computed by dpkg-shlibdeps when it is there.
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(SHLIBDEPS_BINARIES "$<TARGET_FILE:3dfxwrec>")
  if(HAVE_SDL)
    string(APPEND SHLIBDEPS_BINARIES " $<TARGET_FILE:3dfxwrec-window>")
  endif()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/deb_depends.cmake.in
                 ${CMAKE_BINARY_DIR}/deb_depends.cmake.gen @ONLY)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/deb_depends.cmake
       INPUT ${CMAKE_BINARY_DIR}/deb_depends.cmake.gen)
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/deb_depends.cmake)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
  if(HAVE_SDL)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libsdl2-2.0-0")
  endif()
endif()
include(CPack)
