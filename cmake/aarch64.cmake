# Cross-build for the camera's 64-bit Arm SoC with Debian's cross toolchain
# (gcc/g++-aarch64-linux-gnu). Libraries the tests need for the target come
# from CAMERA_SYSROOT, an arm64 root unpacked by scripts/sysroot-arm64; the
# test programs run under qemu-user with that root as their prefix.
#
#   cmake -S . -B build/aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64.cmake \
#         -DCAMERA_SYSROOT=build/sysroot-arm64
# (scripts/cross does all of it and runs the tests.)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# try_compile projects read this file again; they need the root too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CAMERA_SYSROOT)
if(CAMERA_SYSROOT)
	get_filename_component(CAMERA_SYSROOT ${CAMERA_SYSROOT} ABSOLUTE)
endif()
set(CAMERA_SYSROOT "${CAMERA_SYSROOT}" CACHE PATH "arm64 root of the test libraries (scripts/sysroot-arm64)")

# The compiler keeps its own C library in /usr/aarch64-linux-gnu; packages
# are looked up there and in the arm64 root, programs on this machine.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu ${CAMERA_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(run_prefix /usr/aarch64-linux-gnu)
if(CAMERA_SYSROOT)
	set(run_prefix ${CAMERA_SYSROOT})
	# Libraries of the root name their own dependencies, which live there too.
	foreach(d lib/aarch64-linux-gnu usr/lib/aarch64-linux-gnu)
		string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,-rpath-link,${CAMERA_SYSROOT}/${d}")
		string(APPEND CMAKE_SHARED_LINKER_FLAGS_INIT " -Wl,-rpath-link,${CAMERA_SYSROOT}/${d}")
	endforeach()
	# A library named bare (target_link_libraries(... fdt)) and its header
	# are found there too, after the compiler's own.
	string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -L${CAMERA_SYSROOT}/usr/lib/aarch64-linux-gnu")
	string(APPEND CMAKE_SHARED_LINKER_FLAGS_INIT " -L${CAMERA_SYSROOT}/usr/lib/aarch64-linux-gnu")
	string(APPEND CMAKE_C_FLAGS_INIT " -idirafter ${CAMERA_SYSROOT}/usr/include")
	string(APPEND CMAKE_CXX_FLAGS_INIT " -idirafter ${CAMERA_SYSROOT}/usr/include")
	set(ENV{PKG_CONFIG_LIBDIR} "${CAMERA_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${CAMERA_SYSROOT}/usr/share/pkgconfig")
	set(ENV{PKG_CONFIG_SYSROOT_DIR} "${CAMERA_SYSROOT}")
	# OpenCV's own CMake package is not in the root (cmake/cross/opencv).
	if(EXISTS ${CAMERA_SYSROOT}/usr/include/opencv4)
		set(OpenCV_DIR ${CMAKE_CURRENT_LIST_DIR}/cross/opencv)
	endif()
endif()

# CTest runs every test whose command is a target of the build through
# this; harnesses that start our programs themselves find it in the
# environment variable CAMERA_EMULATOR (see camera_emulator_env). -cpu max:
# every optional instruction (PMULL among them) is there, so each Arm path
# runs.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -cpu max -L ${run_prefix})
