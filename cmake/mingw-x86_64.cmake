# MinGW-w64 x86_64 cross toolchain (Debian g++-mingw-w64-x86-64-posix), for
# the 64-bit test and benchmark programs only: the deliverables stay 32-bit.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOOLCHAIN_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
