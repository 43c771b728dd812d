# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix threads, so that std::thread
# and std::mutex are there). Used for Qt itself (scripts/qt-mingw.sh) and, through
# windows-toolchain.cmake, for Kestavon.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(KESTAVON_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KESTAVON_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KESTAVON_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KESTAVON_MINGW_TRIPLE}-windres)

# Libraries and headers for Windows come from MinGW's sysroot (and what is added to the root
# path after this file); programs that run during the build are this machine's.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${KESTAVON_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
