# OpenCV of the arm64 root of a cross build (scripts/sysroot-arm64), where
# Debian's own CMake package would bring every OpenCV module: imported
# targets opencv_<component> for the COMPONENTS asked for, made from the
# root's libraries and headers, and OpenCV_LIBS and OpenCV_INCLUDE_DIRS as
# Debian's package sets them.
set(_cv_lib ${CAMERA_SYSROOT}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
set(OpenCV_INCLUDE_DIRS ${CAMERA_SYSROOT}/usr/include/opencv4)
set(OpenCV_LIBS)
set(OpenCV_FOUND TRUE)
foreach(_cv ${OpenCV_FIND_COMPONENTS})
	if(NOT EXISTS ${_cv_lib}/libopencv_${_cv}.so)
		set(OpenCV_FOUND FALSE)
		set(OpenCV_NOT_FOUND_MESSAGE "no libopencv_${_cv}.so in ${_cv_lib} (scripts/packages.d/arm64/opencv.txt)")
		return()
	endif()
	if(NOT TARGET opencv_${_cv})
		add_library(opencv_${_cv} SHARED IMPORTED)
		set_target_properties(opencv_${_cv} PROPERTIES
			IMPORTED_LOCATION ${_cv_lib}/libopencv_${_cv}.so
			INTERFACE_INCLUDE_DIRECTORIES ${OpenCV_INCLUDE_DIRS})
	endif()
	list(APPEND OpenCV_LIBS opencv_${_cv})
endforeach()
