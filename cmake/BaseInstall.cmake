# cmake --install: the library, its headers, a CMake package (find_package(Base CONFIG) gives
# Base::Base with its Boost dependency) and a pkg-config file.
include(CMakePackageConfigHelpers)

install(TARGETS Base EXPORT BaseTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/Base DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")

set(BASE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Base)
install(EXPORT BaseTargets NAMESPACE Base:: DESTINATION ${BASE_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/BaseConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/BaseConfig.cmake INSTALL_DESTINATION ${BASE_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/BaseConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/BaseConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/BaseConfigVersion.cmake DESTINATION ${BASE_CMAKE_DIR})

file(RELATIVE_PATH BASE_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/base.pc.in ${CMAKE_CURRENT_BINARY_DIR}/base.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/base.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
