# What the Windows build (cmake/mingw-w64.cmake) takes instead of the POSIX
# files: each layer's win32/ folder stands in for the files named here, which
# reach the host through descriptors, signals and /proc. Included by the top
# CMakeLists.txt when WIN32.

# The files of each folder that only a POSIX host can build.
set(POSIX_ONLY_drives drives.cpp resolve.cpp dir_listings.cpp dir_changes.cpp stream_files.cpp
    handles.cpp kept_attrs.cpp)
set(POSIX_ONLY_frontends run_control.cpp realtime_clock.cpp)
set(POSIX_ONLY_app launcher_folder.cpp window_module.cpp shots_folder.cpp config_path.cpp
    file_identity.cpp)
set(POSIX_ONLY_window shot_file.cpp)

# Replaces, in the list `sources_var` of folder platform/host/`folder`, the
# POSIX-only files with those of its win32/ folder.
function(use_win32_sources folder sources_var)
  set(sources ${${sources_var}})
  foreach(name ${POSIX_ONLY_${folder}})
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/platform/host/${folder}/${name})
  endforeach()
  file(GLOB win32_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/host/${folder}/win32/*.cpp)
  set(${sources_var} ${sources} ${win32_sources} PARENT_SCOPE)
endfunction()

# zlib linked in, so that the program needs no DLL beside it.
set(ZLIB_USE_STATIC_LIBS ON)

# Windows 10 and later, as the manifest says (GetFileInformationByHandleEx,
# SetFileInformationByHandle, the UTF-8 code page).
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE)
# One program without the compiler's DLLs beside it.
add_link_options(-static -static-libgcc -static-libstdc++)
# The stack guards and checked copies of HARDEN come from GCC's libssp here.
if(HARDEN AND NOT SANITIZE)
  add_link_options(-fstack-protector-strong)
endif()
