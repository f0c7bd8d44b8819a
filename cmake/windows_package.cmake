# The Windows package: `cpack -G ZIP` in the Windows build makes
# 3dfxwrec-<version>-windows-x86_64.zip, one folder of that name holding
#   3dfxwrec.exe   the launcher, stripped, with its icon, manifest and version
#   demo/          the demo, where --demo looks beside the launcher: the Linux
#                  build's installer file (cmake/windows_resources.cmake
#                  names that build) and C/, its drive
#   README.md, LICENSE
# Unzipped anywhere, the folder runs as it is: the program needs no DLL and
# writes nothing beside itself.
include(${CMAKE_SOURCE_DIR}/cmake/demo_drive.cmake)

install(TARGETS 3dfxwrec RUNTIME DESTINATION .)
install(FILES ${LINUX_BUILD}/3DfxWrec.exe DESTINATION demo)
foreach(dir ${DEMO_GAME_DIRS})
  install(DIRECTORY DESTINATION demo/${dir})
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION .)

# A build of the real payload files gives an installer file without the demo
# mark, which this folder would present as the demo.
load_cache(${LINUX_BUILD} READ_WITH_PREFIX LINUX_ PAYLOAD_DIR)
if(LINUX_PAYLOAD_DIR)
  message(WARNING "${LINUX_BUILD} is a build of the real payload (${LINUX_PAYLOAD_DIR}): the zip "
    "would carry the patch as its demo. Name a build of the stand-in files with -DLINUX_BUILD.")
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME 3dfxwrec)
set(CPACK_PACKAGE_VENDOR "${PROJECT_VENDOR}")
set(CPACK_PACKAGE_FILE_NAME 3dfxwrec-${PROJECT_VERSION}-windows-x86_64)
# The launcher goes without its symbols (the build folder keeps them).
set(CPACK_STRIP_FILES ON)
include(CPack)
