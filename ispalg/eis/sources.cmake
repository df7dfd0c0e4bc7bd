# Stabilisation half of libispalg.
set(eis_dir ${CMAKE_CURRENT_LIST_DIR})
list(APPEND ISPALG_SOURCES
	${eis_dir}/src/eis_quat.cpp
	${eis_dir}/src/eis_matrix.cpp
	${eis_dir}/src/eis_fir.cpp
	${eis_dir}/src/eis_kalman.cpp
	${eis_dir}/src/eis_grid.cpp
	${eis_dir}/src/eis_stable.cpp
	${eis_dir}/src/eis_engine.cpp
	${eis_dir}/src/eis_process.cpp)
list(APPEND ISPALG_INCLUDES ${eis_dir}/include)
list(APPEND ISPALG_OUTSIDE vos_perf)
