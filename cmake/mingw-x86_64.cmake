# MinGW-w64 x86_64 cross toolchain (Debian g++-mingw-w64-x86-64-posix): the
# 64-bit flavor of the deliverables and of every test program.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOOLCHAIN_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

# Tests run under Wine in a 64-bit prefix; scripts/wine-exec picks the prefix
# from WINEPREFIX and the loader from ROLVIK_WINE_LOADER.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-exec)
