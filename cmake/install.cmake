# The install layout for integrators: `cmake --install BUILD` with DESTDIR
# lays out the deliverables as an embedded root filesystem takes them,
# under the prefix (default /usr):
#   lib/<library>.so                 the shared library deliverables
#   lib/pkgconfig/<library>.pc       one pkg-config file each
#   include/*.h                      their C headers, and the user-space
#                                    headers of the kernel modules (records of
#                                    their ioctls and /proc commands)
#   bin/monitor, sbin/coldplug       the programs
# Installed binaries carry no run path into the build tree. Only what is
# defined outside platform/, vm/, bench/, fuzz/ and the test folders is
# installed; the kernel modules install through Kbuild (scripts/kbuild).
# tests/install checks the staged tree against the list of deliverables.

if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
	set(CMAKE_INSTALL_PREFIX /usr CACHE PATH "install prefix" FORCE)
endif()
set(CAMERA_VERSION 1.0)

# Is the folder being configured part of the device build?
function(camera_installable out)
	file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
	set(${out} TRUE PARENT_SCOPE)
	if(rel MATCHES "^(platform|vm|bench|fuzz|tests)(/|$)" OR rel MATCHES "(^|/)tests(/|$)")
		set(${out} FALSE PARENT_SCOPE)
	endif()
endfunction()

# camera_install_headers(<folder>...)
#   Installs the headers of public include folders into include/. Folders
#   of platform/ are the chip maker's interface headers, which its own SDK
#   ships: left out.
function(camera_install_headers)
	foreach(dir ${ARGN})
		file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
		if(rel MATCHES "^platform/")
			continue()
		endif()
		install(DIRECTORY ${dir}/ DESTINATION include FILES_MATCHING PATTERN "*.h")
	endforeach()
endfunction()

# camera_install_library(<name> [DESCRIPTION text] [PUBLIC_INCLUDES dir...])
#   The library, its headers and its pkg-config file (called by
#   camera_library).
function(camera_install_library name)
	cmake_parse_arguments(I "" "DESCRIPTION" "PUBLIC_INCLUDES" ${ARGN})
	camera_installable(ok)
	if(NOT ok)
		return()
	endif()
	install(TARGETS ${name} LIBRARY DESTINATION lib)
	camera_install_headers(${I_PUBLIC_INCLUDES})
	if(NOT I_DESCRIPTION)
		set(I_DESCRIPTION "${name}")
	endif()
	# Written at install time, so that the prefix is the one installed to.
	string(REGEX REPLACE "^lib" "" link_name ${name})
	set(pc "\${CMAKE_INSTALL_PREFIX}/lib/pkgconfig/${name}.pc")
	install(CODE "
		file(WRITE \"\$ENV{DESTDIR}${pc}\"
			\"prefix=\${CMAKE_INSTALL_PREFIX}\\n\"
			\"libdir=\\\${prefix}/lib\\n\"
			\"includedir=\\\${prefix}/include\\n\\n\"
			\"Name: ${name}\\n\"
			\"Description: ${I_DESCRIPTION}\\n\"
			\"Version: ${CAMERA_VERSION}\\n\"
			\"Libs: -L\\\${libdir} -l${link_name}\\n\"
			\"Cflags: -I\\\${includedir}\\n\")
		message(STATUS \"Installing: \$ENV{DESTDIR}${pc}\")
		list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\$ENV{DESTDIR}${pc}\")")
endfunction()

# camera_install_program(<name> [DESTINATION bin|sbin])
#   The program (called by camera_program).
function(camera_install_program name)
	cmake_parse_arguments(I "" "DESTINATION" "" ${ARGN})
	camera_installable(ok)
	if(NOT ok)
		return()
	endif()
	if(NOT I_DESTINATION)
		set(I_DESTINATION bin)
	endif()
	install(TARGETS ${name} RUNTIME DESTINATION ${I_DESTINATION})
endfunction()

# camera_uapi_headers(<header>...)
#   Headers of a kernel module that user space compiles against (the
#   records of its ioctls and /proc commands): installed into include/.
function(camera_uapi_headers)
	foreach(h ${ARGN})
		get_filename_component(h ${h} ABSOLUTE)
		install(FILES ${h} DESTINATION include)
	endforeach()
endfunction()
