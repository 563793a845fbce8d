# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (the posix threading model, which has
# std::thread, std::mutex and std::jthread) and runs what the build runs, the tests included,
# under Wine. The libraries come from the cache that `scripts/setup --windows` fills; its
# libraries.cmake names their folders.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
# 64-bit Windows keeps the stack 16-byte aligned only, so a spilled AVX register must take an
# unaligned move; the assembler makes every aligned vector move an unaligned one to be sure.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
# The standard library's semaphores (std::stop_callback waits on one while a stop runs it) are
# built on its atomic waits, which on Windows can miss a wake-up and wait for ever; MinGW-w64's
# POSIX semaphores do not.
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move -D_GLIBCXX_USE_POSIX_SEMAPHORE=1")

if(NOT SUMSTONE_WINDOWS_CACHE)
  if(DEFINED ENV{SUMSTONE_WINDOWS_CACHE})
    set(SUMSTONE_WINDOWS_CACHE "$ENV{SUMSTONE_WINDOWS_CACHE}")
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(SUMSTONE_WINDOWS_CACHE "$ENV{XDG_CACHE_HOME}/sumstone-windows")
  else()
    set(SUMSTONE_WINDOWS_CACHE "$ENV{HOME}/.cache/sumstone-windows")
  endif()
endif()
# Try-compiles run in a project of their own, which learns the cache only through this list.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SUMSTONE_WINDOWS_CACHE)
set(SUMSTONE_WINDOWS_PREFIXES "")
include("${SUMSTONE_WINDOWS_CACHE}/libraries.cmake" OPTIONAL)

# Headers and libraries come only from the MinGW-w64 tree and the cross-built libraries, never
# from the build machine's /usr; programs (moc, rcc, uic) come from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET} ${SUMSTONE_WINDOWS_PREFIXES})
set(CMAKE_PREFIX_PATH ${SUMSTONE_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config (libsodium) reads only the cross-built libraries' .pc files.
set(pkg_config_dirs "")
foreach(prefix IN LISTS SUMSTONE_WINDOWS_PREFIXES)
  list(APPEND pkg_config_dirs "${prefix}/lib/pkgconfig")
endforeach()
string(REPLACE ";" ":" pkg_config_dirs "${pkg_config_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${pkg_config_dirs}")
set(ENV{PKG_CONFIG_PATH} "")
