# The Windows executable: a GUI program (no console) carrying its manifest,
# icon group and version information (zolvi.rc.in), stripped of symbols in
# the release build. Included from app/CMakeLists.txt when the target is
# Windows.

set(ZOLVI_ICON_FILE ${CMAKE_CURRENT_BINARY_DIR}/generated/zolvi.ico)
set(ZOLVI_MANIFEST_FILE ${CMAKE_CURRENT_LIST_DIR}/zolvi.manifest)
set(resource_script ${CMAKE_CURRENT_BINARY_DIR}/generated/zolvi.rc)

add_custom_command(
  OUTPUT ${ZOLVI_ICON_FILE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND zolvi_icon_maker ${ZOLVI_ICON_FILE}
  DEPENDS zolvi_icon_maker
  COMMENT "Drawing the executable's icon"
  VERBATIM)
configure_file(${CMAKE_CURRENT_LIST_DIR}/zolvi.rc.in ${resource_script} @ONLY)
set_source_files_properties(${resource_script} PROPERTIES OBJECT_DEPENDS "${ZOLVI_ICON_FILE};${ZOLVI_MANIFEST_FILE}")

target_sources(zolvi PRIVATE ${resource_script} ${ZOLVI_ICON_FILE})
set_target_properties(zolvi PROPERTIES WIN32_EXECUTABLE ON)
target_link_options(zolvi PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)

if(ZOLVI_BUILD_TESTS)
  # Reads the resources back from the built zolvi.exe.
  file(RELATIVE_PATH zolvi_from_test ${CMAKE_CURRENT_BINARY_DIR} ${PROJECT_BINARY_DIR}/zolvi.exe)
  string(REPLACE "/" "\\\\" zolvi_from_test "${zolvi_from_test}")
  zolvi_add_gtest(app_resources_test
    SOURCES windows/resources_test.cc
    LIBRARIES zolvi_platform version
    DEFINITIONS "ZOLVI_EXE_FROM_TEST=\"${zolvi_from_test}\"")
  add_dependencies(app_resources_test zolvi)
endif()
