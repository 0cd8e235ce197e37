# Installation: public headers, the library with its CMake package and
# pkg-config file, the programs and their manual pages, the licence. Paths
# come from GNUInstallDirs, so under /usr the library goes to the multiarch
# directory (lib/x86_64-linux-gnu on Debian).
include(CMakePackageConfigHelpers)

set(TESSARILKEX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tessarilkex)

# Only include/tessarilkex is public; src/ holds internals such as the
# reference kernel.
install(DIRECTORY include/tessarilkex DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.hpp")
install(FILES ${PROJECT_BINARY_DIR}/include/tessarilkex/version.hpp
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tessarilkex)

install(TARGETS tessarilkex EXPORT tessarilkexTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The programs come from other directories and may be switched off. The echo
# pair keeps its short names in the build and gets names under /usr/bin that
# say whose programs they are.
foreach(entry Tessaril:Tessaril tessaril-sizes:tessaril-sizes tessaril-analyze:tessaril-analyze
              tessaril-eavesdrop:tessaril-eavesdrop
              server:tessaril-echo-server client:tessaril-echo-client)
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 program)
  list(GET entry 1 installed)
  if(NOT TARGET ${program})
    continue()
  endif()
  if(program STREQUAL installed)
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  else()
    install(PROGRAMS $<TARGET_FILE:${program}> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ${installed})
  endif()
  install(FILES man/${installed}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  if(BUILD_SHARED_LIBS AND NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    # Installed programs find the shared library beside them under any prefix
    # but /usr, where the system's own search finds it.
    file(RELATIVE_PATH program_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/${program_to_lib}")
  endif()
endforeach()
install(FILES man/tessarilkex.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# CMake package: find_package(tessarilkex CONFIG) gives tessarilkex::tessarilkex.
install(EXPORT tessarilkexTargets NAMESPACE tessarilkex:: DESTINATION ${TESSARILKEX_CMAKE_DIR})
configure_package_config_file(cmake/tessarilkexConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tessarilkexConfig.cmake INSTALL_DESTINATION ${TESSARILKEX_CMAKE_DIR})
# 0.x: minor versions may break the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tessarilkexConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tessarilkexConfig.cmake
              ${PROJECT_BINARY_DIR}/tessarilkexConfigVersion.cmake
        DESTINATION ${TESSARILKEX_CMAKE_DIR})

# pkg-config: paths relative to the .pc file's own directory, so that an
# install under any prefix (cmake --install --prefix X) works from wherever it
# ends up, multiarch library directories included. A build for /usr (the
# distribution's packages) gets the absolute paths instead, so the flags are
# plain -I/usr/include, which pkg-config then drops as a system directory.
set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr" OR IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(TESSARILKEX_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH pc_to_prefix /${pc_dir} /)
  string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
  set(TESSARILKEX_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(TESSARILKEX_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(TESSARILKEX_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
# The algebra libraries the library links privately: a static library needs
# them on every link (pkg-config's --static is rarely given), a shared one
# only when linking statically.
if(BUILD_SHARED_LIBS)
  set(TESSARILKEX_PC_STATIC_LIBS "")
else()
  set(TESSARILKEX_PC_STATIC_LIBS " -lntl -lgf2x -lm4ri -lflint")
endif()
configure_file(cmake/tessarilkex.pc.in ${PROJECT_BINARY_DIR}/tessarilkex.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tessarilkex.pc DESTINATION ${pc_dir})
