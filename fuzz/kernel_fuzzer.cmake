# kernel_fuzzer(<name> SOURCES ... KMODS ... [LIBS ...] [INCLUDES ...]): a
# fuzz target of module code on the kernel stand-in. The host builds of the
# modules (KMODS, kmod_<module> object libraries) are what is fuzzed: they
# get coverage instrumentation to guide the run, and ASan and UBSan watch
# what they read and write, an undefined-behaviour finding stopping the
# run like a crash.
function(kernel_fuzzer name)
	cmake_parse_arguments(K "" "" "SOURCES;KMODS;LIBS;INCLUDES" ${ARGN})
	camera_fuzzer(${name} SOURCES ${K_SOURCES} LIBS ${K_KMODS} ${K_LIBS}
		INCLUDES ${CMAKE_SOURCE_DIR}/fuzz ${K_INCLUDES})
	if(TARGET fuzz_${name})
		foreach(t ${K_KMODS})
			target_compile_options(${t} PRIVATE -fsanitize=fuzzer-no-link ${CAMERA_FUZZ_SANITIZERS})
		endforeach()
	endif()
endfunction()
