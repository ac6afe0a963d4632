# A build for Debian's arm64 on another machine: Debian's cross toolchain
# (crossbuild-essential-arm64) compiles, and the arm64 libraries come from
# a sysroot of Debian's arm64 packages unpacked apart from the machine's own
# (scripts/arm64-sysroot makes one). The tests run under qemu-user.
#
#   cmake -S . -B build-arm64 --toolchain cmake/aarch64-linux-gnu.cmake -DVANTREL_SYSROOT=DIR
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

if(NOT VANTREL_SYSROOT)
  message(FATAL_ERROR "VANTREL_SYSROOT must name the arm64 sysroot (scripts/arm64-sysroot makes one)")
endif()
# The checks that compile a test program read this file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VANTREL_SYSROOT)

# Libraries, headers and packages from the sysroot only; programs (the
# build's tools) from the machine. The compiler keeps its own C and C++
# libraries, which the sysroot's match.
set(CMAKE_FIND_ROOT_PATH ${VANTREL_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} ${VANTREL_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${VANTREL_SYSROOT}/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${VANTREL_SYSROOT})
# The sysroot's /usr/include is not the compiler's: keep its -I and -L.
set(ENV{PKG_CONFIG_ALLOW_SYSTEM_CFLAGS} 1)
set(ENV{PKG_CONFIG_ALLOW_SYSTEM_LIBS} 1)

# The sysroot also holds Debian's arm64 C library and loader, so that
# qemu-user runs the program against it as an arm64 machine would.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${VANTREL_SYSROOT})
