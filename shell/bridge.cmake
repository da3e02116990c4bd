# Script bridge: the dispatcher, the invocation key, the grant table resolved
# from the permission manifests at build time, resource tables, channels, the
# built-in operation groups, and the page-side scripts packed in.

set(bridge_gen ${CMAKE_CURRENT_BINARY_DIR}/generated/bridge)
file(MAKE_DIRECTORY ${bridge_gen})

# --- the grant table, resolved at build time -----------------------------------
add_library(zolvi_bridge_acl STATIC bridge/permission_resolver.cc)
target_link_libraries(zolvi_bridge_acl PUBLIC zolvi_base nlohmann_json::nlohmann_json)

add_executable(grant_table_gen bridge/grant_table_gen.cc)
target_link_libraries(grant_table_gen PRIVATE zolvi_bridge_acl)

set(bridge_manifests
  ${CMAKE_CURRENT_SOURCE_DIR}/permissions/core.json
  ${CMAKE_CURRENT_SOURCE_DIR}/permissions/path.json
  ${CMAKE_CURRENT_SOURCE_DIR}/permissions/event.json
  ${CMAKE_CURRENT_SOURCE_DIR}/permissions/window.json
  ${CMAKE_CURRENT_SOURCE_DIR}/permissions/webview.json
  ${CMAKE_CURRENT_SOURCE_DIR}/permissions/app.json
  ${CMAKE_CURRENT_SOURCE_DIR}/permissions/image.json
  ${CMAKE_CURRENT_SOURCE_DIR}/permissions/resources.json
  ${CMAKE_CURRENT_SOURCE_DIR}/permissions/menu.json
  ${CMAKE_CURRENT_SOURCE_DIR}/permissions/tray.json
  ${PROJECT_SOURCE_DIR}/opener/permissions/opener.json
  ${PROJECT_SOURCE_DIR}/updater/permissions/updater.json)
set(bridge_capabilities ${CMAKE_CURRENT_SOURCE_DIR}/permissions/main_window.json)

add_custom_command(
  OUTPUT ${bridge_gen}/compiled_grants.cc
  COMMAND grant_table_gen ${bridge_gen}/compiled_grants.cc
          --manifest ${bridge_manifests} --capability ${bridge_capabilities}
  DEPENDS grant_table_gen ${bridge_manifests} ${bridge_capabilities}
  COMMENT "Resolving the permission manifests into the grant table"
  VERBATIM)

# --- the page-side scripts, packed in -------------------------------------------
set(bridge_script_names call_layer bridge opener updater link_hook receive)
set(bridge_script_files
  ${CMAKE_CURRENT_SOURCE_DIR}/js/call_layer.js
  ${CMAKE_CURRENT_SOURCE_DIR}/js/bridge.js
  ${PROJECT_SOURCE_DIR}/opener/opener.js
  ${PROJECT_SOURCE_DIR}/updater/updater.js
  ${PROJECT_SOURCE_DIR}/opener/link_hook.js
  ${CMAKE_CURRENT_SOURCE_DIR}/js/receive.js)
add_custom_command(
  OUTPUT ${bridge_gen}/packed_scripts.cc
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${bridge_gen}/packed_scripts.cc
          "-DNAMES=${bridge_script_names}" "-DFILES=${bridge_script_files}"
          -P ${CMAKE_CURRENT_SOURCE_DIR}/bridge/pack_scripts.cmake
  DEPENDS ${bridge_script_files} ${CMAKE_CURRENT_SOURCE_DIR}/bridge/pack_scripts.cmake
  COMMENT "Packing the bridge's page scripts"
  VERBATIM)

set(bridge_sources
  bridge/bridge.cc
  bridge/builtin_commands.cc
  bridge/channel.cc
  bridge/command_set.cc
  bridge/dispatcher.cc
  bridge/grants.cc
  bridge/invocation_key.cc
  bridge/origin.cc
  bridge/page_scripts.cc
  bridge/resource_table.cc
  bridge/responder.cc
  ${bridge_gen}/compiled_grants.cc
  ${bridge_gen}/packed_scripts.cc)

add_library(zolvi_shell_bridge STATIC ${bridge_sources})
target_link_libraries(zolvi_shell_bridge
  PUBLIC zolvi_base nlohmann_json::nlohmann_json Threads::Threads
  PRIVATE PkgConfig::SODIUM)

if(ZOLVI_BUILD_TESTS)
  add_executable(bridge_test
    bridge/bridge_test.cc
    bridge/builtin_commands_test.cc
    bridge/channel_test.cc
    bridge/command_set_test.cc
    bridge/dispatcher_test.cc
    bridge/grants_test.cc
    bridge/invocation_key_test.cc
    bridge/origin_test.cc
    bridge/page_scripts_test.cc
    bridge/permission_resolver_test.cc
    bridge/resource_table_test.cc)
  target_link_libraries(bridge_test PRIVATE zolvi_shell_bridge zolvi_bridge_acl GTest::gtest_main)
  gtest_discover_tests(bridge_test)
endif()

if(ZOLVI_BUILD_FUZZ)
  # The bridge's sources are built into the target so that libFuzzer sees
  # their coverage.
  add_executable(bridge_dispatcher_fuzz bridge/dispatcher_fuzz.cc ${bridge_sources})
  target_compile_options(bridge_dispatcher_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(bridge_dispatcher_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(bridge_dispatcher_fuzz PRIVATE zolvi_base nlohmann_json::nlohmann_json Threads::Threads
                        PkgConfig::SODIUM)
endif()
