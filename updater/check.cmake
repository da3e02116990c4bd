# HTTP client and update check.
add_library(zolvi_updater_check STATIC
  ${CMAKE_CURRENT_LIST_DIR}/http_client.cc
  ${CMAKE_CURRENT_LIST_DIR}/update_check.cc
)
target_link_libraries(zolvi_updater_check
  PUBLIC zolvi_updater_rules nlohmann_json::nlohmann_json
  PRIVATE CURL::libcurl)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/http_client.cc
  PROPERTIES COMPILE_DEFINITIONS "ZOLVI_UPDATER_VERSION=\"${PROJECT_VERSION}\"")

# The updater's operations as the script bridge offers them to pages.
add_library(zolvi_updater_plugin STATIC
  ${CMAKE_CURRENT_LIST_DIR}/update_plugin.cc
)
target_link_libraries(zolvi_updater_plugin PUBLIC zolvi_updater_check zolvi_shell_bridge)

# The scripted loopback update server as a child process, for tests and
# benchmarks.
if(ZOLVI_BUILD_TESTS OR ZOLVI_BUILD_BENCH)
  add_library(zolvi_updater_test_server STATIC ${CMAKE_CURRENT_LIST_DIR}/test_update_server.cc)
  target_link_libraries(zolvi_updater_test_server PUBLIC zolvi_updater_check)
  target_compile_definitions(zolvi_updater_test_server PRIVATE
    ZOLVI_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ZOLVI_BINARY_DIR="${PROJECT_BINARY_DIR}")
endif()

if(ZOLVI_BUILD_TESTS)
  add_executable(updater_check_test
    ${CMAKE_CURRENT_LIST_DIR}/http_client_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/update_check_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/update_plugin_test.cc
  )
  target_link_libraries(updater_check_test PRIVATE
    zolvi_updater_plugin zolvi_updater_test_server GTest::gtest_main)
  gtest_discover_tests(updater_check_test)
endif()
