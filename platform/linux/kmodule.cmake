# camera_kernel_module(<name> SOURCES ... [INCLUDES ...] [DEFINES ...] [MODNAME <module>])
#   The host build of a kernel module for its unit tests: an object library
#   kmod_<name> of the module's sources compiled as Kbuild compiles them
#   (-nostdinc, __KERNEL__, MODULE, KBUILD_MODNAME), against the fake
#   <linux/...> tree of platform/linux, kernel/ (compat.h) and the bus wire
#   format, and linked to the stand-in. A test links kmod_<name> and
#   includes kstub.h to drive it. MODNAME builds another variant of a
#   module under the module's own name (a test build with a seam, say).

function(camera_kernel_module name)
	cmake_parse_arguments(K "" "MODNAME" "SOURCES;INCLUDES;DEFINES" ${ARGN})
	if(NOT K_MODNAME)
		set(K_MODNAME ${name})
	endif()
	set(kstub ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
	add_library(kmod_${name} OBJECT ${K_SOURCES})
	target_compile_options(kmod_${name} PRIVATE
		-nostdinc -fno-strict-aliasing -fno-common -std=gnu11
		# Kbuild's default warning set: -Wextra's extras are not errors there.
		-Wno-unused-parameter -Wno-sign-compare -Wno-missing-field-initializers)
	target_compile_definitions(kmod_${name} PRIVATE
		__KERNEL__ MODULE KBUILD_MODNAME="${K_MODNAME}" ${K_DEFINES})
	# Only the fake kernel tree and project headers: never the C library's.
	target_include_directories(kmod_${name} BEFORE PRIVATE
		${kstub}/include ${kstub}/shared
		${CMAKE_SOURCE_DIR}/kernel ${CMAKE_SOURCE_DIR}/msgbus/include ${K_INCLUDES})
	set_target_properties(kmod_${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
	# INTERFACE: the test gets the stand-in and its test API; the module
	# itself never sees kstub.h.
	target_link_libraries(kmod_${name} INTERFACE kstub)
endfunction()
