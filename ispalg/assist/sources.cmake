# ISP assist half of libispalg: day/night, motion, scene adjustment, defect
# pixels, shading and vignette, stitch, distortion mapping.
set(assist_dir ${CMAKE_CURRENT_LIST_DIR})
set(ISPALG_ASSIST_SOURCES
	${assist_dir}/src/light.cpp
	${assist_dir}/src/md.cpp
	${assist_dir}/src/nnsc.cpp
	${assist_dir}/src/dpc.cpp
	${assist_dir}/src/ecs_grid.cpp
	${assist_dir}/src/shading_ecs.cpp
	${assist_dir}/src/shading_vig.cpp
	${assist_dir}/src/stitch_blur.cpp
	${assist_dir}/src/stitch_ecs.cpp
	${assist_dir}/src/stitch_luma.cpp
	${assist_dir}/src/dist_corr.cpp)
list(APPEND ISPALG_SOURCES ${ISPALG_ASSIST_SOURCES})
list(APPEND ISPALG_INCLUDES ${assist_dir}/include)

# The same sources as an object library, for the white-box tests and the
# benchmarks that reach the hidden routines (blur, block averages, the
# table application).
if(CAMERA_TESTS OR CAMERA_BENCH)
	camera_internal_library(ispalg_assist_objs SOURCES ${ISPALG_ASSIST_SOURCES}
		INCLUDES ${CMAKE_CURRENT_LIST_DIR}/../include ${assist_dir}/include ${assist_dir}/src)
	target_compile_options(ispalg_assist_objs PRIVATE -fno-math-errno)
endif()
