# Start-up, ShellConfig and the run routine.

add_library(zolvi_shell_placement STATIC window_placement.cc)
target_link_libraries(zolvi_shell_placement PUBLIC zolvi_base)

add_library(zolvi_shell STATIC
  app.cc
  shell_config.cc)
target_link_libraries(zolvi_shell
  PUBLIC zolvi_base zolvi_platform zolvi_shell_assets zolvi_shell_bridge zolvi_shell_placement
         nlohmann_json::nlohmann_json
  PRIVATE zolvi_updater_rules zolvi_updater_plugin Threads::Threads)

if(ZOLVI_BUILD_TESTS)
  add_executable(shell_app_test
    app_test.cc
    shell_config_test.cc
    window_placement_test.cc)
  target_link_libraries(shell_app_test PRIVATE zolvi_shell zolvi_updater_rules GTest::gtest_main)
  gtest_discover_tests(shell_app_test)
endif()
