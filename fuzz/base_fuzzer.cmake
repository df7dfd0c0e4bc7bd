# base_fuzzer(<name> SOURCES ...): a fuzz target of libbase code. The code
# under test is compiled into the target, so the fuzzer sees its coverage,
# with ASan and UBSan to catch what it reads or does wrong.
function(base_fuzzer name)
	cmake_parse_arguments(B "" "" "SOURCES" ${ARGN})
	camera_fuzzer(${name} SOURCES ${B_SOURCES}
		INCLUDES ${CMAKE_SOURCE_DIR}/base/include ${CMAKE_SOURCE_DIR}/base/src)
	if(TARGET fuzz_${name})
		target_compile_options(fuzz_${name} PRIVATE -fsanitize=address,undefined)
		target_link_options(fuzz_${name} PRIVATE -fsanitize=address,undefined)
	endif()
endfunction()
