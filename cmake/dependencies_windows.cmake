# The Windows cross-build's libraries: the static archives that
# scripts/windows-deps.sh builds into ZOLVI_MINGW_PREFIX, found through their
# pkg-config files (which name every archive a static link needs, the Windows
# system libraries included) and curl's CMake package. Included by
# dependencies.cmake when the target is Windows.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlidec libbrotlienc)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(IDN2 REQUIRED IMPORTED_TARGET libidn2)
find_package(CURL CONFIG REQUIRED)
target_link_libraries(zolvi::brotli INTERFACE PkgConfig::BROTLI)
target_link_libraries(zolvi::sodium INTERFACE PkgConfig::SODIUM)
target_link_libraries(zolvi::zip INTERFACE PkgConfig::LIBZIP)
target_link_libraries(zolvi::idn2 INTERFACE PkgConfig::IDN2)
target_link_libraries(zolvi::curl INTERFACE CURL::libcurl)

# Every source sees Windows 10's API with the UTF-16 names by default, and
# <windows.h> leaves std::min and std::max alone.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX)
# Asio on Windows: Winsock.
target_link_libraries(asio INTERFACE ws2_32 mswsock)

# Build-time programs run on the build machine. A cross build takes them from
# a native build of this tree (scripts/build-windows makes one): the folder
# of that build, or a folder holding the programs themselves.
if(CMAKE_CROSSCOMPILING)
  set(ZOLVI_HOST_TOOLS_DIR "" CACHE PATH
      "Native build of this tree that holds the build-time programs (zolvi_asset_packer, zolvi_grant_table_gen, zolvi_icon_maker)")
  foreach(tool zolvi_asset_packer zolvi_grant_table_gen zolvi_icon_maker)
    find_program(ZOLVI_HOST_${tool} ${tool} PATHS "${ZOLVI_HOST_TOOLS_DIR}" PATH_SUFFIXES tools bridge
                 NO_DEFAULT_PATH NO_CACHE)
    if(NOT ZOLVI_HOST_${tool})
      message(FATAL_ERROR "${tool} is not in ZOLVI_HOST_TOOLS_DIR (\"${ZOLVI_HOST_TOOLS_DIR}\"): build it "
                          "natively first (scripts/build-windows does)")
    endif()
    add_executable(${tool} IMPORTED GLOBAL)
    set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION "${ZOLVI_HOST_${tool}}")
  endforeach()
endif()
