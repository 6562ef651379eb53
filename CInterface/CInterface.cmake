# The C interface's build steps beyond its sources (which the library's family list compiles),
# included by the top-level file in its own scope (a POST_BUILD step must be added there).
# On Windows: Base.def, the linker's list of Base.dll's exports, and Base.lib, the MSVC-style
# import library that llvm-dlltool makes from it, so that a host linked by MSVC's link.exe or by
# lld-link finds the C functions. Both are installed beside libBase.dll.a.
if(NOT WIN32)
  return()
endif()

find_program(BASE_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
set(BASE_DEF_FILE ${CMAKE_BINARY_DIR}/bin/Base.def CACHE INTERNAL "Base.dll's export list")
set(BASE_MSVC_IMPLIB ${CMAKE_BINARY_DIR}/Base.lib CACHE INTERNAL "Base.dll's MSVC import library")
target_link_options(Base PRIVATE -Wl,--output-def,${BASE_DEF_FILE})
add_custom_command(TARGET Base POST_BUILD
  COMMAND ${BASE_LLVM_DLLTOOL} -m i386:x86-64 -d ${BASE_DEF_FILE} -D Base.dll -l ${BASE_MSVC_IMPLIB}
  BYPRODUCTS ${BASE_DEF_FILE} ${BASE_MSVC_IMPLIB}
  COMMENT "Base.lib from Base.def"
  VERBATIM)
install(FILES ${BASE_MSVC_IMPLIB} ${BASE_DEF_FILE} DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The header-only C++ classes over the C interface, for hosts built by another compiler (MSVC):
# P/include/msvc goes before P/include on such a host's include path.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/msvc/Base DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/msvc
  FILES_MATCHING PATTERN "*.h")
