# cpack: the Linux build as two Debian packages, libbase4 (the Runtime component: the shared
# library, basetool, the licence) and libbase-dev (Development: headers, the libBase.so link, the
# CMake package, the pkg-config file), installed under /usr; the Windows build as one ZIP of the
# whole tree (cmake/BaseInstall.cmake draws it).
set(CPACK_PACKAGE_NAME Base)
set(CPACK_PACKAGE_VENDOR "The Base authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "General services for media and playback modules: loops, pipes, settings, time, text")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CONTACT "Base maintainers <base@localhost>")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_COMPONENTS_ALL Runtime Development)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
  set(CPACK_PACKAGE_FILE_NAME Base-${PROJECT_VERSION}-windows-x86_64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://localhost/base")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libbase${PROJECT_VERSION_MAJOR})
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libbase-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  # The runtime's dependencies come from the libraries it links (dpkg-shlibdeps).
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "libboost-dev (>= 1.74)")
  set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Runtime)
endif()
include(CPack)
