# The Windows build's dependencies, all from BASE_WIN_PREFIX (see scripts/bootstrap windows):
# Boost.Thread and Boost.Chrono as DLLs, Boost.System header-only, expat linked statically into
# Base.dll. The GNU C++ runtime, libgcc and winpthread are linked as the DLLs mingw-w64 ships and
# copied beside Base.dll, so a host and the library share one runtime and one thread library.
if(NOT BASE_WIN_PREFIX OR NOT EXISTS ${BASE_WIN_PREFIX}/lib/libboost_thread.dll.a)
  message(FATAL_ERROR "No cross-built libraries in '${BASE_WIN_PREFIX}': run scripts/bootstrap windows")
endif()

add_library(Boost::headers INTERFACE IMPORTED)
set_target_properties(Boost::headers PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${BASE_WIN_PREFIX}/include
  INTERFACE_COMPILE_DEFINITIONS "BOOST_ALL_NO_LIB;BOOST_USE_WINDOWS_H")
add_library(Boost::system INTERFACE IMPORTED)
set_target_properties(Boost::system PROPERTIES INTERFACE_LINK_LIBRARIES Boost::headers)
foreach(component chrono thread)
  add_library(Boost::${component} SHARED IMPORTED)
  set_target_properties(Boost::${component} PROPERTIES
    IMPORTED_IMPLIB ${BASE_WIN_PREFIX}/lib/libboost_${component}.dll.a
    IMPORTED_LOCATION ${BASE_WIN_PREFIX}/bin/libboost_${component}.dll
    INTERFACE_LINK_LIBRARIES Boost::headers)
endforeach()
set_property(TARGET Boost::chrono APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS BOOST_CHRONO_DYN_LINK)
set_property(TARGET Boost::thread APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS BOOST_THREAD_USE_DLL)
set_property(TARGET Boost::thread APPEND PROPERTY INTERFACE_LINK_LIBRARIES Boost::chrono)

add_library(EXPAT::EXPAT STATIC IMPORTED)
set_target_properties(EXPAT::EXPAT PROPERTIES
  IMPORTED_LOCATION ${BASE_WIN_PREFIX}/lib/libexpat.a
  INTERFACE_INCLUDE_DIRECTORIES ${BASE_WIN_PREFIX}/include
  INTERFACE_COMPILE_DEFINITIONS XML_STATIC)

# The Win32 libraries the backend calls beyond kernel32.
set(BASE_OS_LIBS dbghelp version mpr ole32 shlwapi advapi32)

# Every program and DLL lands in one folder with the DLLs they load, so Wine finds them there.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
  OUTPUT_VARIABLE base_libstdcxx_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libgcc_s_seh-1.dll
  OUTPUT_VARIABLE base_libgcc_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
find_file(base_winpthread_dll libwinpthread-1.dll PATHS /usr/${BASE_MINGW_TRIPLE}/lib
  NO_DEFAULT_PATH REQUIRED)
set(BASE_RUNTIME_DLLS ${base_libstdcxx_dll} ${base_libgcc_dll} ${base_winpthread_dll}
  ${BASE_WIN_PREFIX}/bin/libboost_chrono.dll ${BASE_WIN_PREFIX}/bin/libboost_thread.dll)
file(COPY ${BASE_RUNTIME_DLLS} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
install(FILES ${BASE_RUNTIME_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)

# Base.dll's version resource; windres reads the version texts from the seam header.
enable_language(RC)
set(BASE_MODULE_RESOURCES ${PROJECT_SOURCE_DIR}/platform/win/Base.rc)
set_property(SOURCE ${BASE_MODULE_RESOURCES} PROPERTY INCLUDE_DIRECTORIES ${PROJECT_SOURCE_DIR}
  ${PROJECT_BINARY_DIR}/include)
