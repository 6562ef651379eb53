# cmake --install: the library, its headers, a CMake package (find_package(Base CONFIG) gives
# Base::Base), a pkg-config file and the licence, in two components that the Debian packages
# split (cmake/BasePackage.cmake): Runtime (the shared library, the DLLs it loads, basetool, the
# licence) and Development (headers, import library, CMake package, pkg-config file, the
# libBase.so link).
#
# The Windows tree, PREFIX:
#   bin/      Base.dll (stripped) and Base.dll.debug (its debug sections, found through the
#             DLL's debug link), libstdc++-6.dll, libgcc_s_seh-1.dll, libwinpthread-1.dll,
#             libboost_thread.dll, libboost_chrono.dll, basetool.exe
#   lib/      libBase.dll.a (mingw-w64's import library), cmake/Base/, pkgconfig/base.pc; an
#             import library for MSVC hosts (Base.lib) and the module definition file
#             (Base.def) go here beside it
#   include/  Base/ and the Boost headers that Base/CircularBuffer.h includes
#   share/doc/Base/  LICENSE, CHANGELOG.md, and Boost's copyright for the Boost headers
include(CMakePackageConfigHelpers)

install(TARGETS Base EXPORT BaseTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/Base DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT Development FILES_MATCHING PATTERN "*.h")
install(FILES ${BASE_GENERATED_INCLUDE}/Base/Version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/Base COMPONENT Development)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Runtime)

if(WIN32)
  # Base.dll goes in without its debug sections (10 MB with them); the sections go beside it
  # into Base.dll.debug, which debuggers find through the DLL's debug link.
  install(CODE "
    set(dll \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/Base.dll\")
    execute_process(COMMAND ${CMAKE_OBJCOPY} --only-keep-debug \${dll} \${dll}.debug
      COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${CMAKE_OBJCOPY} --strip-debug --add-gnu-debuglink=\${dll}.debug \${dll}
      WORKING_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\"
      COMMAND_ERROR_IS_FATAL ANY)
    " COMPONENT Runtime)

  # The Boost headers the exported headers include, exactly those (the compiler lists them), so
  # the tree builds without a Boost of its own.
  file(GLOB base_public_headers ${PROJECT_SOURCE_DIR}/include/Base/*.h)
  list(TRANSFORM base_public_headers PREPEND "-include;")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -std=c++17 -M -I${PROJECT_SOURCE_DIR}/include
      -I${BASE_GENERATED_INCLUDE} -I${BASE_WIN_PREFIX}/include ${base_public_headers}
      -x c++ /dev/null
    OUTPUT_VARIABLE base_header_deps COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "[ \t\r\n\\\\]+" ";" base_header_deps "${base_header_deps}")
  foreach(header IN LISTS base_header_deps)
    if(header MATCHES "^${BASE_WIN_PREFIX}/include/(boost/.*)$")
      get_filename_component(header_dir ${CMAKE_MATCH_1} DIRECTORY)
      install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${header_dir}
        COMPONENT Development)
    endif()
  endforeach()
  if(EXISTS /usr/share/doc/libboost1.74-dev/copyright)
    install(FILES /usr/share/doc/libboost1.74-dev/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR}
      RENAME boost-copyright COMPONENT Development)
  endif()
  # Nothing to find: the Boost headers are in the tree, Boost.Thread is linked privately.
  set(BASE_CONFIG_DEPENDENCIES "")
  set(BASE_CONFIG_RUNTIME "
# The DLLs a program of this package loads (Base.dll and what it loads), to copy beside it.
file(GLOB Base_RUNTIME_DLLS \"\${PACKAGE_PREFIX_DIR}/${CMAKE_INSTALL_BINDIR}/*.dll\")")
else()
  # Base/CircularBuffer.h includes Boost.Circular_Buffer (headers only).
  set(BASE_CONFIG_DEPENDENCIES "find_dependency(Boost 1.74)")
  set(BASE_CONFIG_RUNTIME "")
endif()

set(BASE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Base)
install(EXPORT BaseTargets NAMESPACE Base:: DESTINATION ${BASE_CMAKE_DIR} COMPONENT Development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/BaseConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/BaseConfig.cmake INSTALL_DESTINATION ${BASE_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/BaseConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/BaseConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/BaseConfigVersion.cmake DESTINATION ${BASE_CMAKE_DIR}
  COMPONENT Development)

file(RELATIVE_PATH BASE_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/base.pc.in ${CMAKE_CURRENT_BINARY_DIR}/base.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/base.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT Development)
