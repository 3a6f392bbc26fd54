# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads), e.g.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DNIMBRA_WINDOWS_DEPS=build-windows/deps/prefix -DNIMBRA_HOST_TOOLS=build-windows/host-tools
# scripts/windows.sh does all of it. Tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)
set(CMAKE_AR ${mingw_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${mingw_triple}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers come only from the mingw sysroot and the staged dependencies,
# never from the build machine's /usr.
set(NIMBRA_WINDOWS_DEPS "" CACHE PATH "Prefix of the Windows dependencies built by scripts/windows-deps.sh")
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple} ${NIMBRA_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes are linked in: without -static even the winpthread DLL is
# imported, and the programs would not start where it is missing.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NIMBRA_WINDOWS_DEPS)

find_program(NIMBRA_WINE wine)
if(NIMBRA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${NIMBRA_WINE})
endif()
