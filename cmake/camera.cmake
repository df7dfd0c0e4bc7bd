# Build rules shared by every deliverable, test and benchmark.

add_compile_options(-Wall -Wextra -ffp-contract=off)
if(CAMERA_WERROR)
	add_compile_options(-Werror)
endif()

if(CAMERA_SANITIZE STREQUAL "address")
	add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
	add_link_options(-fsanitize=address,undefined)
elseif(CAMERA_SANITIZE STREQUAL "thread")
	add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
	add_link_options(-fsanitize=thread)
elseif(NOT CAMERA_SANITIZE STREQUAL "")
	message(FATAL_ERROR "unknown CAMERA_SANITIZE '${CAMERA_SANITIZE}'")
endif()

# The flags that keep C++ inside a deliverable free of its runtime library.
set(CAMERA_NORUNTIME_CXX_FLAGS -fno-exceptions -fno-rtti -fno-threadsafe-statics)

# camera_outside(<target> <scope> <component>...)
#   Lets a target include the interface header of each outside component it
#   calls: the one header in platform/<component>/include/, which product
#   code and the component's stand-in both include. Product code includes
#   nothing else of platform/. The deliverable helpers take the components
#   as OUTSIDE.
function(camera_outside target scope)
	foreach(c ${ARGN})
		set(dir ${CMAKE_SOURCE_DIR}/platform/${c}/include)
		if(NOT IS_DIRECTORY ${dir})
			message(FATAL_ERROR "${target}: outside component '${c}' has no ${dir}")
		endif()
		target_include_directories(${target} ${scope} ${dir})
	endforeach()
endfunction()

# camera_library(<name> SOURCES ... [LIBS ...] [DEFS])
#   A shared library deliverable, named exactly <name>.so. C++ sources are
#   built without exceptions, RTTI or thread-safe statics and the library is
#   linked by the C driver, so nothing of libstdc++ can creep into NEEDED.
#   Symbols are hidden unless their header marks them for export. DEFS adds
#   -z defs (only for libraries that resolve everything themselves; the
#   sanitizer runtimes make it unusable there). OUTSIDE names the outside
#   components it calls (see camera_outside).
function(camera_library name)
	cmake_parse_arguments(L "DEFS" "" "SOURCES;LIBS;PUBLIC_INCLUDES;PRIVATE_INCLUDES;OUTSIDE" ${ARGN})
	add_library(${name} SHARED ${L_SOURCES})
	set_target_properties(${name} PROPERTIES
		PREFIX ""
		LINKER_LANGUAGE C
		C_VISIBILITY_PRESET hidden
		CXX_VISIBILITY_PRESET hidden
		VISIBILITY_INLINES_HIDDEN ON
		LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
	target_compile_options(${name} PRIVATE
		$<$<COMPILE_LANGUAGE:CXX>:${CAMERA_NORUNTIME_CXX_FLAGS}>)
	if(L_DEFS AND CAMERA_SANITIZE STREQUAL "")
		target_link_options(${name} PRIVATE -Wl,-z,defs)
	endif()
	if(L_PUBLIC_INCLUDES)
		target_include_directories(${name} PUBLIC ${L_PUBLIC_INCLUDES})
	endif()
	if(L_PRIVATE_INCLUDES)
		target_include_directories(${name} PRIVATE ${L_PRIVATE_INCLUDES})
	endif()
	if(L_LIBS)
		target_link_libraries(${name} PRIVATE ${L_LIBS})
	endif()
	camera_outside(${name} PRIVATE ${L_OUTSIDE})
endfunction()

# camera_program(<name> SOURCES ... [LIBS ...])
#   A program deliverable, linked by the C driver like the libraries
#   (OUTSIDE as for camera_library).
function(camera_program name)
	cmake_parse_arguments(P "" "" "SOURCES;LIBS;INCLUDES;OUTSIDE" ${ARGN})
	add_executable(${name} ${P_SOURCES})
	set_target_properties(${name} PROPERTIES
		LINKER_LANGUAGE C
		C_VISIBILITY_PRESET hidden
		CXX_VISIBILITY_PRESET hidden
		RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
	target_compile_options(${name} PRIVATE
		$<$<COMPILE_LANGUAGE:CXX>:${CAMERA_NORUNTIME_CXX_FLAGS}>)
	if(P_INCLUDES)
		target_include_directories(${name} PRIVATE ${P_INCLUDES})
	endif()
	if(P_LIBS)
		target_link_libraries(${name} PRIVATE ${P_LIBS})
	endif()
	camera_outside(${name} PRIVATE ${P_OUTSIDE})
endfunction()

# camera_test(<name> SOURCES ... [LIBS ...] [LABELS ...])
#   A GoogleTest program; each test case becomes a CTest test. Label
#   "threaded" puts it into the ThreadSanitizer run as well.
function(camera_test name)
	if(NOT CAMERA_TESTS)
		return()
	endif()
	cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;INCLUDES" ${ARGN})
	add_executable(${name} ${T_SOURCES})
	target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
	if(T_INCLUDES)
		target_include_directories(${name} PRIVATE ${T_INCLUDES})
	endif()
	set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
	# The TSan build runs the threaded suites alone. The others are built
	# but not listed: listing runs every program, and one that cannot even
	# start under TSan (one interposing mmap, say) would end the listing.
	if(CAMERA_SANITIZE STREQUAL "thread" AND NOT "threaded" IN_LIST T_LABELS)
		return()
	endif()
	gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
		PROPERTIES LABELS host TIMEOUT 120)
	# The discovery script splits every property list, so further labels
	# are set by a script of our own that runs after it.
	if(T_LABELS)
		set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
		file(WRITE ${labels_file}
			"if(DEFINED ${name}_TESTS)\n"
			"  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"host;${T_LABELS}\")\n"
			"endif()\n")
		set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
	endif()
endfunction()

# camera_vm_program(<name> SOURCES ... [LIBS ...] [INCLUDES ...] [GTEST] [SHARED])
#   A program of the VM tier, kept in <deliverable>/tests/vm/ (see
#   vm/README.md): built with the host tests, run only inside the VM. It
#   lands in BUILD_DIR/vm-bin/, where a suite's needs file names it
#   ("bin vm-bin/<name>"). GTEST links GoogleTest with its main; SHARED
#   builds lib<name>.so instead, a library the suite preloads.
function(camera_vm_program name)
	if(NOT CAMERA_TESTS)
		return()
	endif()
	cmake_parse_arguments(V "GTEST;SHARED" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
	if(V_SHARED)
		add_library(${name} SHARED ${V_SOURCES})
	else()
		add_executable(${name} ${V_SOURCES})
	endif()
	if(V_INCLUDES)
		target_include_directories(${name} PRIVATE ${V_INCLUDES})
	endif()
	target_link_libraries(${name} PRIVATE ${V_LIBS})
	if(V_GTEST)
		target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main)
	endif()
	set_target_properties(${name} PROPERTIES
		RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/vm-bin
		LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/vm-bin)
endfunction()

# camera_vm_file(<file> <name>)
#   A file the suites read or source (a shell library), copied to
#   BUILD_DIR/vm-bin/<name>.
function(camera_vm_file file name)
	if(CAMERA_TESTS)
		configure_file(${file} ${CMAKE_BINARY_DIR}/vm-bin/${name} COPYONLY
			FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ WORLD_READ)
	endif()
endfunction()

# camera_internal_library(<name> SOURCES ... [LIBS ...] [INCLUDES ...])
#   An object library: a position-independent piece of a deliverable that its host
#   tests link directly, so they can reach what the deliverable hides
#   (OUTSIDE as for camera_library).
function(camera_internal_library name)
	cmake_parse_arguments(I "" "" "SOURCES;LIBS;INCLUDES;OUTSIDE" ${ARGN})
	add_library(${name} OBJECT ${I_SOURCES})
	set_target_properties(${name} PROPERTIES
		POSITION_INDEPENDENT_CODE ON
		C_VISIBILITY_PRESET hidden
		CXX_VISIBILITY_PRESET hidden
		VISIBILITY_INLINES_HIDDEN ON)
	target_compile_options(${name} PRIVATE
		$<$<COMPILE_LANGUAGE:CXX>:${CAMERA_NORUNTIME_CXX_FLAGS}>)
	if(I_INCLUDES)
		target_include_directories(${name} PUBLIC ${I_INCLUDES})
	endif()
	if(I_LIBS)
		target_link_libraries(${name} PUBLIC ${I_LIBS})
	endif()
	camera_outside(${name} PUBLIC ${I_OUTSIDE})
endfunction()

# The fuzz build's sanitizers: every target runs under ASan and UBSan, and
# an undefined-behaviour finding stops it like a crash.
set(CAMERA_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined)

# camera_fuzzer(<name> SOURCES ... [UNDER_TEST ...] [LIBS ...] [INCLUDES ...] [OUTSIDE ...])
#   A libFuzzer target (clang builds with CAMERA_FUZZ only). Its seed corpus
#   lives in fuzz/<name>/corpus. Everything it compiles is instrumented for
#   coverage and built with the sanitizers above. UNDER_TEST names object
#   libraries whose code the target exercises (monitor_logic, msgbus_core,
#   kmod_gpio, ...): the target links a copy of each built the same way,
#   since the plain objects carry no coverage and the fuzzer would run
#   blind there; the device build keeps the originals.
function(camera_fuzzer name)
	if(NOT CAMERA_FUZZ)
		return()
	endif()
	cmake_parse_arguments(F "" "" "SOURCES;LIBS;INCLUDES;OUTSIDE;UNDER_TEST" ${ARGN})
	add_executable(fuzz_${name} ${F_SOURCES})
	target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer ${CAMERA_FUZZ_SANITIZERS})
	target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer ${CAMERA_FUZZ_SANITIZERS})
	if(F_INCLUDES)
		target_include_directories(fuzz_${name} PRIVATE ${F_INCLUDES})
	endif()
	foreach(lib ${F_UNDER_TEST})
		camera_fuzz_copy(${lib})
		target_link_libraries(fuzz_${name} PRIVATE ${lib}_fuzzed)
	endforeach()
	if(F_LIBS)
		target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
	endif()
	camera_outside(fuzz_${name} PRIVATE ${F_OUTSIDE})
	set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

# camera_fuzz_copy(<object library>): <lib>_fuzzed, the same sources with
# the same settings, instrumented for coverage and the fuzz sanitizers
# (made once, shared by every target that names it).
function(camera_fuzz_copy lib)
	if(TARGET ${lib}_fuzzed)
		return()
	endif()
	get_target_property(type ${lib} TYPE)
	if(NOT type STREQUAL "OBJECT_LIBRARY")
		message(FATAL_ERROR "camera_fuzzer: ${lib} is not an object library")
	endif()
	get_target_property(dir ${lib} SOURCE_DIR)
	get_target_property(srcs ${lib} SOURCES)
	set(abs)
	foreach(f ${srcs})
		if(IS_ABSOLUTE ${f})
			list(APPEND abs ${f})
		else()
			list(APPEND abs ${dir}/${f})
		endif()
	endforeach()
	add_library(${lib}_fuzzed OBJECT ${abs})
	foreach(prop INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS LINK_LIBRARIES
			INTERFACE_INCLUDE_DIRECTORIES INTERFACE_COMPILE_DEFINITIONS
			INTERFACE_LINK_LIBRARIES POSITION_INDEPENDENT_CODE
			C_VISIBILITY_PRESET CXX_VISIBILITY_PRESET VISIBILITY_INLINES_HIDDEN)
		get_target_property(v ${lib} ${prop})
		if(v)
			set_target_properties(${lib}_fuzzed PROPERTIES ${prop} "${v}")
		endif()
	endforeach()
	target_compile_options(${lib}_fuzzed PRIVATE -fsanitize=fuzzer-no-link ${CAMERA_FUZZ_SANITIZERS})
endfunction()

# camera_bench(<name> SOURCES ... [LIBS ...] [INCLUDES ...])
#   A Google Benchmark program, built with CAMERA_BENCH only and run by the
#   benchmark command, never by the tests.
function(camera_bench name)
	if(NOT CAMERA_BENCH)
		return()
	endif()
	cmake_parse_arguments(B "" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
	add_executable(bench_${name} ${B_SOURCES})
	target_link_libraries(bench_${name} PRIVATE ${B_LIBS} benchmark::benchmark)
	if(B_INCLUDES)
		target_include_directories(bench_${name} PRIVATE ${B_INCLUDES})
	endif()
	set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
