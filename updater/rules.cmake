# Release reply, versions, dates, bundle type, platform resolution, settings.
add_library(zolvi_updater_rules STATIC
  ${CMAKE_CURRENT_LIST_DIR}/version.cc
  ${CMAKE_CURRENT_LIST_DIR}/rfc3339.cc
  ${CMAKE_CURRENT_LIST_DIR}/bundle_type.cc
  ${CMAKE_CURRENT_LIST_DIR}/json_expect.cc
  ${CMAKE_CURRENT_LIST_DIR}/release_reader.cc
  ${CMAKE_CURRENT_LIST_DIR}/platform_resolution.cc
  ${CMAKE_CURRENT_LIST_DIR}/endpoint_template.cc
  ${CMAKE_CURRENT_LIST_DIR}/updater_config.cc
)
target_link_libraries(zolvi_updater_rules PUBLIC zolvi_base nlohmann_json::nlohmann_json)

if(ZOLVI_BUILD_TESTS)
  add_executable(updater_rules_test
    ${CMAKE_CURRENT_LIST_DIR}/version_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/rfc3339_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/bundle_type_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/release_reader_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/platform_resolution_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/endpoint_template_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/updater_config_test.cc
  )
  target_link_libraries(updater_rules_test PRIVATE zolvi_updater_rules GTest::gtest_main)
  gtest_discover_tests(updater_rules_test)
endif()

# libFuzzer targets, built with clang: -DZOLVI_BUILD_FUZZ=ON.
if(ZOLVI_BUILD_FUZZ)
  target_compile_options(zolvi_updater_rules PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
  foreach(name release_reader version rfc3339)
    add_executable(fuzz_${name} ${CMAKE_CURRENT_LIST_DIR}/fuzz/${name}_fuzz.cc)
    target_link_libraries(fuzz_${name} PRIVATE zolvi_updater_rules)
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  endforeach()
endif()
