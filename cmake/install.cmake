# What `cmake --install build --prefix P` puts under P, and the Debian package
# that `cpack -G DEB` makes of the same files in the build folder:
#   bin/3dfxwrec                      the launcher
#   lib/3dfxwrec/3dfxwrec-window.so   the window, which the launcher opens from there
#   share/3dfxwrec/3DfxWrec.exe       the installer file (DOS program and payload)
#   share/man/man6/3dfxwrec.6         the manual page
#   share/doc/3dfxwrec/README.md      the README

include(GNUInstallDirs)

install(TARGETS 3dfxwrec RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(HAVE_SDL)
  # Beside bin/, where the launcher looks for it (../lib/3dfxwrec).
  install(TARGETS 3dfxwrec-window LIBRARY DESTINATION lib/3dfxwrec)
endif()
install(FILES ${CMAKE_BINARY_DIR}/3DfxWrec.exe
        DESTINATION ${CMAKE_INSTALL_DATADIR}/3dfxwrec)
install(FILES ${CMAKE_SOURCE_DIR}/docs/3dfxwrec.6
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME 3dfxwrec)
set(CPACK_PACKAGE_VENDOR "3DfxWrec developers")
set(CPACK_PACKAGE_CONTACT "3DfxWrec developers <3dfxwrec@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "graphical DOS patch installer, with a model PC to run it on")
set(CPACK_PACKAGE_DESCRIPTION
    "3DfxWrec.exe is a self-contained graphical DOS installer that copies ten patch\n\
files into a game's directory. The launcher 3dfxwrec runs it on a model PC (EGA\n\
graphics, keyboard, mouse, speaker, DOS drives on host folders), in a window or\n\
headless with scripted input.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries that the launcher links (SDL2 for the window, the C++ runtime) become
# the package's dependencies: computed by dpkg-shlibdeps when it is there.
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
  if(HAVE_SDL)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libsdl2-2.0-0")
  endif()
endif()
include(CPack)
