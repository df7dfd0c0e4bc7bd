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

include(${CMAKE_CURRENT_LIST_DIR}/install.cmake)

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
#   components it calls (see camera_outside). The library, the headers of
#   PUBLIC_INCLUDES and a pkg-config file (DESCRIPTION its one line) are
#   installed (cmake/install.cmake).
function(camera_library name)
	cmake_parse_arguments(L "DEFS" "DESCRIPTION" "SOURCES;LIBS;PUBLIC_INCLUDES;PRIVATE_INCLUDES;OUTSIDE" ${ARGN})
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
	camera_install_library(${name} DESCRIPTION "${L_DESCRIPTION}" PUBLIC_INCLUDES ${L_PUBLIC_INCLUDES})
endfunction()

# camera_program(<name> SOURCES ... [LIBS ...] [INSTALL_DIR bin|sbin] [NO_INSTALL])
#   A program deliverable, linked by the C driver like the libraries
#   (OUTSIDE as for camera_library), installed into bin/ (or INSTALL_DIR);
#   NO_INSTALL for a build of it that only tests use.
function(camera_program name)
	cmake_parse_arguments(P "NO_INSTALL" "INSTALL_DIR" "SOURCES;LIBS;INCLUDES;OUTSIDE" ${ARGN})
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
	if(NOT P_NO_INSTALL)
		camera_install_program(${name} DESTINATION ${P_INSTALL_DIR})
	endif()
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
	# tests/support: helpers every test may use (target_exec.h)
	target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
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
		PROPERTIES LABELS host TIMEOUT 120 ${CAMERA_EMULATOR_ENV})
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

# The emulator of a cross build as a test sees it. CTest puts
# CMAKE_CROSSCOMPILING_EMULATOR only before test commands that are targets
# of the build; a test that starts one of our programs itself (a harness
# script, a GoogleTest program that forks and executes the program under
# test) finds the emulator in the environment variable CAMERA_EMULATOR,
# which is unset in a native build. camera_test and camera_add_test set it.
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
	list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " CAMERA_EMULATOR)
	set(CAMERA_EMULATOR_ENV ENVIRONMENT "CAMERA_EMULATOR=${CAMERA_EMULATOR}")
else()
	set(CAMERA_EMULATOR "")
	set(CAMERA_EMULATOR_ENV "")
endif()

# A cross build leaves out the tests its emulator cannot run, named with
# their reasons in tests/cross/<processor>.skip (through CTest's own list of
# ignored tests, so plain ctest in the build folder honours it too).
if(CMAKE_CROSSCOMPILING)
	set(skip_file ${CMAKE_SOURCE_DIR}/tests/cross/${CMAKE_SYSTEM_PROCESSOR}.skip)
	set(skips)
	if(EXISTS ${skip_file})
		set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${skip_file})
		file(STRINGS ${skip_file} lines REGEX "^[^# \t]")
		foreach(l ${lines})
			string(REGEX MATCH "^[^ \t]+" t "${l}")
			list(APPEND skips "\"${t}\"")
		endforeach()
	endif()
	list(JOIN skips " " skips)
	file(WRITE ${CMAKE_BINARY_DIR}/CTestCustom.cmake
		"# generated from ${skip_file}\nset(CTEST_CUSTOM_TESTS_IGNORE ${skips})\n")
endif()

# camera_add_test(NAME <name> COMMAND <command>... [LABELS ...] [TIMEOUT s])
#   A test that is no GoogleTest program: a script or harness. It gets the
#   label "host" (plus LABELS) and, in a cross build, CAMERA_EMULATOR. A
#   harness that runs a program of the build prefixes that variable's words
#   (split at spaces) to the program's command line.
function(camera_add_test)
	cmake_parse_arguments(T "" "NAME;TIMEOUT" "COMMAND;LABELS" ${ARGN})
	add_test(NAME ${T_NAME} COMMAND ${T_COMMAND})
	if(NOT T_LABELS)
		set(T_LABELS host)
	endif()
	if(NOT T_TIMEOUT)
		set(T_TIMEOUT 120)
	endif()
	set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
		${CAMERA_EMULATOR_ENV})
endfunction()

# camera_cross_check(<target> [ARGS ...])
#   In a cross build: the program <target> must print the same on the
#   target (under the emulator) as its build for this machine, found in the
#   native build CAMERA_HOST_BUILD at the same place. Shows that results do
#   not depend on the machine (char signedness, NEON against scalar paths,
#   floating point). A native build only builds the program.
set(CAMERA_HOST_BUILD "" CACHE PATH "a native build of this tree, for the cross checks of a cross build")
function(camera_cross_check target)
	if(NOT CMAKE_CROSSCOMPILING)
		return()
	endif()
	if(NOT CAMERA_HOST_BUILD)
		message(STATUS "camera_cross_check(${target}): no CAMERA_HOST_BUILD, check left out")
		return()
	endif()
	get_target_property(dir ${target} RUNTIME_OUTPUT_DIRECTORY)
	if(NOT dir)
		set(dir ${CMAKE_CURRENT_BINARY_DIR})
	endif()
	file(RELATIVE_PATH rel ${CMAKE_BINARY_DIR} ${dir}/${target})
	camera_add_test(NAME cross.${target}
		COMMAND /bin/sh ${CMAKE_SOURCE_DIR}/tests/cross/same_output.sh
			${CAMERA_HOST_BUILD}/${rel} $<TARGET_FILE:${target}> ${ARGN}
		TIMEOUT 300)
endfunction()

# camera_find_gtest()
#   GoogleTest and GoogleMock as GTest::gtest, GTest::gtest_main and
#   GTest::gmock: Debian's build for this machine, or, when cross-building,
#   compiled from its packaged sources (/usr/src/googletest) for the target
#   without our warning flags (its own CMake names the GTest:: targets).
macro(camera_find_gtest)
	if(NOT CMAKE_CROSSCOMPILING)
		find_package(GTest REQUIRED)
	elseif(NOT TARGET GTest::gtest)
		set(gtest_src /usr/src/googletest)
		if(NOT EXISTS ${gtest_src}/CMakeLists.txt)
			message(FATAL_ERROR "cross-building the tests needs GoogleTest's sources in ${gtest_src} (package googletest)")
		endif()
		get_property(camera_saved_options DIRECTORY PROPERTY COMPILE_OPTIONS)
		set_property(DIRECTORY PROPERTY COMPILE_OPTIONS -w)
		set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
		add_subdirectory(${gtest_src} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
		set_property(DIRECTORY PROPERTY COMPILE_OPTIONS ${camera_saved_options})
	endif()
endmacro()
