# Every dependency comes from Debian packages; nothing is vendored. A Windows
# cross-build finds the same libraries, built static, in ZOLVI_MINGW_PREFIX
# (scripts/windows-deps.sh). The rest of the tree links the zolvi::* names.
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(asio INTERFACE)
target_include_directories(asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)

foreach(name brotli sodium zip idn2 curl)
  add_library(zolvi::${name} INTERFACE IMPORTED)
endforeach()

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/dependencies_windows.cmake)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlidec libbrotlienc)
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
  pkg_check_modules(IDN2 REQUIRED IMPORTED_TARGET libidn2)
  find_package(CURL REQUIRED)
  target_link_libraries(zolvi::brotli INTERFACE PkgConfig::BROTLI)
  target_link_libraries(zolvi::sodium INTERFACE PkgConfig::SODIUM)
  target_link_libraries(zolvi::zip INTERFACE PkgConfig::LIBZIP)
  target_link_libraries(zolvi::idn2 INTERFACE PkgConfig::IDN2)
  target_link_libraries(zolvi::curl INTERFACE CURL::libcurl)
endif()
