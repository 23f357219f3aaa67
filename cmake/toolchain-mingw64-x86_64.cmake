# 64-bit variant of toolchain-mingw32-i686.cmake (x86_64 mingw-w64, static Qt
# in /var/cache/vxrtune/qt5-static-x86_64 unless VXRTUNE_QT_PREFIX says
# otherwise). The product is the 32-bit build; this one exists so that the
# wine checks can run where the kernel cannot execute 32-bit programs.
set(VXRTUNE_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw32-i686.cmake)
