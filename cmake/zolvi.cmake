# Build functions shared by the subsystems.

set(ZOLVI_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# zolvi_pack_scripts(<output-var> NAMESPACE <ns> SCRIPTS <name> <file> [<name> <file>...])
# Packs page-side .js files into a generated C++ source whose path is stored
# in <output-var>; each <name> becomes `std::string_view <ns>::<name>()`.
function(zolvi_pack_scripts output_var)
  cmake_parse_arguments(PACK "" "NAMESPACE" "SCRIPTS" ${ARGN})
  set(names)
  set(files)
  list(LENGTH PACK_SCRIPTS count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET PACK_SCRIPTS ${i} name)
    list(GET PACK_SCRIPTS ${j} file)
    get_filename_component(file ${file} ABSOLUTE)
    list(APPEND names ${name})
    list(APPEND files ${file})
  endforeach()
  string(REPLACE "::" "_" stem "${PACK_NAMESPACE}")
  set(output ${CMAKE_CURRENT_BINARY_DIR}/generated/${stem}_scripts.cc)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DNAMESPACE=${PACK_NAMESPACE}
            "-DNAMES=${names}" "-DFILES=${files}" -P ${ZOLVI_CMAKE_DIR}/pack_scripts.cmake
    DEPENDS ${files} ${ZOLVI_CMAKE_DIR}/pack_scripts.cmake
    COMMENT "Packing the page scripts of ${PACK_NAMESPACE}"
    VERBATIM)
  set(${output_var} ${output} PARENT_SCOPE)
endfunction()

# zolvi_add_plugin(<library> MANIFEST <permissions.json>)
# Registers a plug-in with the build, from its own top-level folder: its
# permission manifest joins the grant table that the application resolves
# (zolvi_grant_table), its library is linked into the application, and its
# folder joins the plug-ins whose includes the build checks
# (cmake/check_includes.cmake). The plug-in's C++ side lists itself in
# app/plugins.cc.
function(zolvi_add_plugin library)
  cmake_parse_arguments(PLUGIN "" "MANIFEST" "" ${ARGN})
  get_filename_component(manifest ${PLUGIN_MANIFEST} ABSOLUTE)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(folder MATCHES "/" OR folder STREQUAL "")
    message(FATAL_ERROR "zolvi_add_plugin(${library}): a plug-in is a top-level folder, not ${folder}")
  endif()
  set_property(GLOBAL APPEND PROPERTY ZOLVI_PLUGIN_MANIFESTS ${manifest})
  set_property(GLOBAL APPEND PROPERTY ZOLVI_PLUGIN_LIBRARIES ${library})
  set_property(GLOBAL APPEND PROPERTY ZOLVI_PLUGIN_FOLDERS ${folder})
endfunction()

# zolvi_grant_table(<library> FUNCTION <name> HEADER <include>
#                    [MANIFESTS <manifest.json>...] CAPABILITIES <capability.json>...)
# Resolves the bridge's own manifests, the given manifests (without any: every
# registered plug-in's) and the given capabilities into a grant table and
# builds it as <library>: it defines the function <name> (fully qualified,
# declared in <include>), which returns the table (bridge/grants.h). The
# client's table is app's; tests build small ones of their own.
function(zolvi_grant_table library)
  cmake_parse_arguments(GRANTS "" "FUNCTION;HEADER" "MANIFESTS;CAPABILITIES" ${ARGN})
  if(NOT GRANTS_FUNCTION OR NOT GRANTS_HEADER)
    message(FATAL_ERROR "zolvi_grant_table(${library}): FUNCTION and HEADER are required")
  endif()
  get_property(core GLOBAL PROPERTY ZOLVI_CORE_MANIFESTS)
  if(GRANTS_MANIFESTS)
    set(plugins)
    foreach(file IN LISTS GRANTS_MANIFESTS)
      get_filename_component(file ${file} ABSOLUTE)
      list(APPEND plugins ${file})
    endforeach()
  else()
    get_property(plugins GLOBAL PROPERTY ZOLVI_PLUGIN_MANIFESTS)
  endif()
  set(capabilities)
  foreach(file IN LISTS GRANTS_CAPABILITIES)
    get_filename_component(file ${file} ABSOLUTE)
    list(APPEND capabilities ${file})
  endforeach()
  set(output ${CMAKE_CURRENT_BINARY_DIR}/generated/${library}.cc)
  add_custom_command(
    OUTPUT ${output}
    COMMAND zolvi_grant_table_gen ${output} --function ${GRANTS_FUNCTION} --header ${GRANTS_HEADER}
            --manifest ${core} ${plugins} --capability ${capabilities}
    DEPENDS zolvi_grant_table_gen ${core} ${plugins} ${capabilities}
    COMMENT "Resolving the permission manifests into ${library}"
    VERBATIM)
  add_library(${library} STATIC ${output})
  target_link_libraries(${library} PUBLIC zolvi_base)
endfunction()

# zolvi_test_grant_table(<library> MANIFEST <manifest.json>)
# A test program's grant table (bridge/testing/test_grants.h): the bridge's
# manifests and <manifest.json>, whose operation set's "default" permission
# set is granted with the bridge's ("core:default") to local pages in the
# window "main".
function(zolvi_test_grant_table library)
  cmake_parse_arguments(TEST_GRANTS "" "MANIFEST" "" ${ARGN})
  get_filename_component(manifest ${TEST_GRANTS_MANIFEST} ABSOLUTE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${manifest})
  file(READ ${manifest} text)
  string(JSON operation_set GET "${text}" group)
  set(capability ${CMAKE_CURRENT_BINARY_DIR}/generated/${library}_capability.json)
  file(CONFIGURE OUTPUT ${capability} @ONLY CONTENT [[{
  "identifier": "test-window",
  "description": "What a test's local page in the main window may call.",
  "local": true,
  "remote": [],
  "windows": ["main"],
  "webviews": [],
  "permissions": ["core:default", "@operation_set@:default"]
}
]])
  zolvi_grant_table(${library}
    FUNCTION zolvi::bridge::testing::test_grant_table HEADER bridge/testing/test_grants.h
    MANIFESTS ${manifest} CAPABILITIES ${capability})
endfunction()

# zolvi_fuzz_target(<name> <source> LIBRARIES <libs>...)
# A libFuzzer target (clang, -DZOLVI_BUILD_FUZZ=ON).
function(zolvi_fuzz_target name source)
  cmake_parse_arguments(FUZZ "" "" "LIBRARIES" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${FUZZ_LIBRARIES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
endfunction()

# zolvi_add_gtest(<target> SOURCES ... LIBRARIES ... [NEEDS_TEST_CA])
# A GoogleTest executable whose tests CTest runs one by one. NEEDS_TEST_CA
# makes them wait for the test CA that the test_ca fixture makes once.
function(zolvi_add_gtest target)
  cmake_parse_arguments(GT "NEEDS_TEST_CA" "" "SOURCES;LIBRARIES;DEFINITIONS" ${ARGN})
  add_executable(${target} ${GT_SOURCES})
  target_link_libraries(${target} PRIVATE ${GT_LIBRARIES} GTest::gtest_main)
  if(GT_DEFINITIONS)
    target_compile_definitions(${target} PRIVATE ${GT_DEFINITIONS})
  endif()
  set(properties)
  if(GT_NEEDS_TEST_CA)
    set(properties PROPERTIES FIXTURES_REQUIRED test_ca)
  endif()
  if(CMAKE_CROSSCOMPILING)
    # The tests can only be listed by running them, under the emulator.
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST ${properties})
  else()
    gtest_discover_tests(${target} ${properties})
  endif()
endfunction()
