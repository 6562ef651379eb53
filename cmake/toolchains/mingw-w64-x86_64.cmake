# Cross build for 64-bit Windows with Debian's mingw-w64 compiler (posix thread model), against
# the libraries that `scripts/bootstrap windows` builds into BASE_WIN_PREFIX. Test programs run
# under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BASE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BASE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BASE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${BASE_MINGW_TRIPLE}-windres)

if(NOT DEFINED BASE_WIN_PREFIX)
  if(DEFINED ENV{BASE_WIN_PREFIX})
    set(BASE_WIN_PREFIX $ENV{BASE_WIN_PREFIX})
  else()
    set(BASE_WIN_PREFIX /opt/base-mingw64)
  endif()
endif()
set(BASE_WIN_PREFIX ${BASE_WIN_PREFIX} CACHE PATH "Prefix of the cross-built Boost, GoogleTest and expat")

set(CMAKE_FIND_ROOT_PATH /usr/${BASE_MINGW_TRIPLE} ${BASE_WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest and gtest_discover_tests start every test program through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
