# The Windows launcher's resources: platform/host/app/win32/3dfxwrec.rc.in
# and 3dfxwrec.manifest.in, filled in with the project's version (project()
# in the top CMakeLists.txt) and names, and the icon that a Linux build of
# this tree makes from the title screen (packaging/, mkicon), since making it
# runs the launcher and libpng on the build's own machine. That Linux build
# also gives the zip its demo (cmake/windows_package.cmake).
set(LINUX_BUILD ${CMAKE_SOURCE_DIR}/build CACHE PATH
    "A Linux build of this tree: the Windows build takes its icon, installer file and demo")
foreach(needed packaging/3dfxwrec.ico 3DfxWrec.exe)
  if(NOT EXISTS ${LINUX_BUILD}/${needed})
    message(FATAL_ERROR "${LINUX_BUILD}/${needed} is missing: the Windows build takes it from a "
      "Linux build of this tree. Build that first (cmake -S . -B build -G Ninja && cmake --build "
      "build; the icon needs libpng-dev), or name another with -DLINUX_BUILD=FOLDER.")
  endif()
endforeach()

set(WINDOWS_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
set(WINDOWS_ICON ${LINUX_BUILD}/packaging/3dfxwrec.ico)
set(WINDOWS_MANIFEST ${CMAKE_BINARY_DIR}/3dfxwrec.manifest)
configure_file(${CMAKE_SOURCE_DIR}/platform/host/app/win32/3dfxwrec.manifest.in
               ${WINDOWS_MANIFEST} @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/platform/host/app/win32/3dfxwrec.rc.in
               ${CMAKE_BINARY_DIR}/3dfxwrec.rc @ONLY)
target_sources(3dfxwrec PRIVATE ${CMAKE_BINARY_DIR}/3dfxwrec.rc)
# windres reads the two files; a new icon from the Linux build compiles it again.
set_source_files_properties(${CMAKE_BINARY_DIR}/3dfxwrec.rc PROPERTIES
  OBJECT_DEPENDS "${WINDOWS_ICON};${WINDOWS_MANIFEST}")
