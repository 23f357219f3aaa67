# Cross toolchain: 32-bit Windows (i686) with Debian's mingw-w64 (posix threads)
# against a static Qt 5 built for -xplatform win32-g++.
#
#   cmake -S . -B build-win \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32-i686.cmake \
#         -DVXRTUNE_QT_PREFIX=/var/cache/vxrtune/qt5-static-i686 \
#         -DVXRTUNE_BUILD_TESTS=OFF
#
# tools/windows/build-windows.sh does all of this (and builds the toolkit).
# toolchain-mingw64-x86_64.cmake reuses this file for a 64-bit build.

set(CMAKE_SYSTEM_NAME Windows)
if(NOT VXRTUNE_MINGW_TRIPLET)
    set(VXRTUNE_MINGW_TRIPLET i686-w64-mingw32)
endif()
string(REGEX REPLACE "-.*" "" VXRTUNE_MINGW_ARCH ${VXRTUNE_MINGW_TRIPLET})
if(VXRTUNE_MINGW_ARCH STREQUAL "x86_64")
    set(CMAKE_SYSTEM_PROCESSOR AMD64)
else()
    set(CMAKE_SYSTEM_PROCESSOR x86)
endif()
find_program(VXRTUNE_MINGW_CXX NAMES ${VXRTUNE_MINGW_TRIPLET}-g++-posix ${VXRTUNE_MINGW_TRIPLET}-g++ REQUIRED)
find_program(VXRTUNE_MINGW_CC NAMES ${VXRTUNE_MINGW_TRIPLET}-gcc-posix ${VXRTUNE_MINGW_TRIPLET}-gcc REQUIRED)
set(CMAKE_C_COMPILER ${VXRTUNE_MINGW_CC})
set(CMAKE_CXX_COMPILER ${VXRTUNE_MINGW_CXX})
set(CMAKE_RC_COMPILER ${VXRTUNE_MINGW_TRIPLET}-windres)

# The static toolkit; the variable survives try_compile() runs.
if(NOT VXRTUNE_QT_PREFIX)
    if(DEFINED ENV{VXRTUNE_QT_PREFIX})
        set(VXRTUNE_QT_PREFIX $ENV{VXRTUNE_QT_PREFIX})
    else()
        set(VXRTUNE_QT_PREFIX /var/cache/vxrtune/qt5-static-${VXRTUNE_MINGW_ARCH})
    endif()
endif()
set(VXRTUNE_QT_PREFIX ${VXRTUNE_QT_PREFIX} CACHE PATH "Prefix of the static Qt 5 built for ${VXRTUNE_MINGW_ARCH} Windows")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VXRTUNE_QT_PREFIX)

# Target libraries, headers and CMake packages come from the mingw sysroot
# and the static toolkit only; programs (rcc, moc, uic of the toolkit are
# host executables; lrelease is the build machine's) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VXRTUNE_MINGW_TRIPLET} ${VXRTUNE_QT_PREFIX})
set(CMAKE_PREFIX_PATH ${VXRTUNE_QT_PREFIX})
set(Qt5_DIR ${VXRTUNE_QT_PREFIX}/lib/cmake/Qt5 CACHE PATH "")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained executable: no libgcc/libstdc++/winpthread DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Release executables carry no symbol table (a third of a static Qt program).
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
