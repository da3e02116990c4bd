# The page files compiled into the executable and the handler that answers
# the local origin from them. The asset packer turns the staged page folder
# (page/CMakeLists.txt) into one generated source; editing a page file and
# building again regenerates it.

set(compiled_assets ${CMAKE_CURRENT_BINARY_DIR}/generated/compiled_assets.cc)
add_custom_command(
  OUTPUT ${compiled_assets}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND zolvi_asset_packer ${ZOLVI_PAGE_STAGING_DIR} ${compiled_assets}
  DEPENDS zolvi_asset_packer ${ZOLVI_PAGE_STAGED_FILES}
  COMMENT "Packing the page files into the asset table"
  VERBATIM)

add_library(zolvi_shell_assets STATIC
  asset_table.cc
  local_content.cc
  ${compiled_assets})
add_dependencies(zolvi_shell_assets zolvi_page_staging)
target_link_libraries(zolvi_shell_assets PUBLIC zolvi_base PRIVATE PkgConfig::BROTLI)

if(ZOLVI_BUILD_TESTS)
  add_executable(shell_assets_test
    asset_table_test.cc
    local_content_test.cc)
  target_link_libraries(shell_assets_test PRIVATE zolvi_shell_assets
                        PkgConfig::BROTLI GTest::gtest_main)
  target_compile_definitions(shell_assets_test PRIVATE
    ZOLVI_PAGE_STAGING_DIR="${ZOLVI_PAGE_STAGING_DIR}")
  gtest_discover_tests(shell_assets_test)
endif()

# libFuzzer target for the handler, built with clang: -DZOLVI_BUILD_FUZZ=ON.
if(ZOLVI_BUILD_FUZZ)
  target_compile_options(zolvi_shell_assets PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
  add_executable(fuzz_local_content local_content_fuzz.cc)
  target_link_libraries(fuzz_local_content PRIVATE zolvi_shell_assets)
  target_compile_options(fuzz_local_content PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_local_content PRIVATE -fsanitize=fuzzer,address,undefined)
endif()
