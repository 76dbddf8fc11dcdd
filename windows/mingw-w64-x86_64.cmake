# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-building the Windows programs on Linux with Debian's MinGW-w64
# (g++-mingw-w64-x86-64-posix: the POSIX thread model that std::thread needs).
# Every program is linked statically, so zjig.exe is one file that runs on
# any 64-bit Windows without the compiler's DLLs. Tests run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZJIG_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZJIG_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZJIG_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ZJIG_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZJIG_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc")

# The test programs (and gtest's discovery) run through wine.
find_program(ZJIG_WINE NAMES wine wine64)
if(ZJIG_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${ZJIG_WINE})
endif()
