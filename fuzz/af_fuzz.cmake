# af_fuzzer(<name> SOURCES ... [KMODS ...] [LIBS ...]): a fuzz target of the
# AF module on the kernel stand-in (kernel_fuzzer.cmake): the module and
# the stand-ins it calls are what is fuzzed, with KMODS more of them (the
# provider module's own device-tree reader); LIBS what else it links (the
# host's device-tree calls over libfdt).
include(${CMAKE_SOURCE_DIR}/fuzz/kernel_fuzzer.cmake)
function(af_fuzzer name)
	cmake_parse_arguments(A "" "" "SOURCES;KMODS;LIBS" ${ARGN})
	kernel_fuzzer(${name} SOURCES ${A_SOURCES}
		KMODS kmod_crv_af kmod_oshim kmod_crv_isp ${A_KMODS} LIBS ${A_LIBS}
		INCLUDES ${CMAKE_SOURCE_DIR}/kernel/af/include ${CMAKE_SOURCE_DIR}/kernel/af/src
			${CMAKE_SOURCE_DIR}/kernel/af/tests
			${CMAKE_SOURCE_DIR}/platform/crv_isp/include ${CMAKE_SOURCE_DIR}/platform/crv_isp/testapi
			${CMAKE_SOURCE_DIR}/platform/lldev_comm/include
			${CMAKE_SOURCE_DIR}/platform/oshim/tests)
endfunction()
