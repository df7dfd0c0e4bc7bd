# base_fuzzer(<name> SOURCES ...): a fuzz target of libbase code, compiled
# into the target so the fuzzer sees its coverage.
function(base_fuzzer name)
	cmake_parse_arguments(B "" "" "SOURCES" ${ARGN})
	camera_fuzzer(${name} SOURCES ${B_SOURCES}
		INCLUDES ${CMAKE_SOURCE_DIR}/base/include ${CMAKE_SOURCE_DIR}/base/src)
endfunction()
