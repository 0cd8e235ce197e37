# Installation: public headers, the library with its CMake package and
# pkg-config file, and the programs; CPack turns the same rules into a .deb.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TESSARILKEX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tessarilkex)

# Only include/tessarilkex is public; src/ holds internals such as the
# reference kernel.
install(DIRECTORY include/tessarilkex DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.hpp")

install(TARGETS tessarilkex EXPORT tessarilkexTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The programs come from other directories and may be switched off.
foreach(program Tessaril server client tessaril-sizes tessaril-eavesdrop)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    if(BUILD_SHARED_LIBS)
      # Installed programs find the shared library beside them under any prefix.
      file(RELATIVE_PATH program_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
      set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/${program_to_lib}")
    endif()
  endif()
endforeach()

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

# pkg-config: paths relative to the .pc file, so that the same file serves
# `cmake --install --prefix` anywhere and the .deb under /usr.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(TESSARILKEX_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
  set(TESSARILKEX_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
endif()
configure_file(cmake/tessarilkex.pc.in ${PROJECT_BINARY_DIR}/tessarilkex.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tessarilkex.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Debian package: cpack -G DEB in the build directory.
set(TESSARILKEX_DEB_MAINTAINER "tessarilkex maintainers <tessarilkex@localhost>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_NAME tessarilkex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "${TESSARILKEX_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TESSARILKEX_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The programs' and shared library's run-time needs come from dpkg-shlibdeps;
# the headers and the CMake package need GMP's headers and pkg-config.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_INSTALL_LIBDIR})
# With BUILD_SHARED_LIBS: a shlibs file and the ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgmp-dev, pkg-config")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
