# af_fuzzer(<name> SOURCES ... LIBS ...): a fuzz target of the AF module on
# the kernel stand-in; LIBS names the device-tree calls it links (libfdt
# through kmod_lldev_comm, or the provider module's own reader). The module and the stand-ins it calls are what is
# fuzzed: they are built with coverage instrumentation, and ASan and UBSan
# watch what they read and write.
function(af_fuzzer name)
	cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
	camera_fuzzer(${name} SOURCES ${A_SOURCES}
		LIBS kmod_crv_af kmod_oshim kmod_crv_isp ${A_LIBS}
		INCLUDES ${CMAKE_SOURCE_DIR}/kernel/af/include ${CMAKE_SOURCE_DIR}/kernel/af/src
			${CMAKE_SOURCE_DIR}/kernel/af/tests
			${CMAKE_SOURCE_DIR}/platform/crv_isp/include ${CMAKE_SOURCE_DIR}/platform/crv_isp/testapi
			${CMAKE_SOURCE_DIR}/platform/lldev_comm/include
			${CMAKE_SOURCE_DIR}/platform/oshim/tests ${CMAKE_SOURCE_DIR}/fuzz)
	if(TARGET fuzz_${name})
		foreach(t kmod_crv_af kmod_oshim kmod_crv_isp)
			target_compile_options(${t} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
		endforeach()
		target_compile_options(fuzz_${name} PRIVATE -fsanitize=address,undefined)
		target_link_options(fuzz_${name} PRIVATE -fsanitize=address,undefined)
	endif()
endfunction()
