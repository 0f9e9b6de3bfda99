# Runs the layer check at every build, so an include that points up stops
# the build with the file and the line that broke the rule.
add_custom_target(vz_layer_check ALL
  COMMAND ${CMAKE_COMMAND} -DVZ_SOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake
  COMMENT "Checking that includes point down the layers"
  VERBATIM)
# Likewise a statement in a string literal outside config/.
add_custom_target(vz_sql_check ALL
  COMMAND ${CMAKE_COMMAND} -DVZ_SOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/CheckSqlText.cmake
  COMMENT "Checking that SQL stays in config/"
  VERBATIM)
foreach(layer vz_platform vz_support vz_config vz_logging vz_discovery vz_run vz_unattended vz_app)
  add_dependencies(${layer} vz_layer_check vz_sql_check)
endforeach()

# The check itself, against every form of an include that points up.
if(VZ_BUILD_TESTS)
  add_test(NAME test_layer_check COMMAND ${CMAKE_COMMAND} -DVZ_CHECK=${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake
    -DVZ_WORK=${PROJECT_BINARY_DIR}/layer-check-tree -P ${PROJECT_SOURCE_DIR}/tests/layers/LayerCheckTest.cmake)
  add_test(NAME test_sql_check COMMAND ${CMAKE_COMMAND} -DVZ_CHECK=${PROJECT_SOURCE_DIR}/cmake/CheckSqlText.cmake
    -DVZ_WORK=${PROJECT_BINARY_DIR}/sql-check-tree -P ${PROJECT_SOURCE_DIR}/tests/layers/SqlCheckTest.cmake)
  # The naming check tools/lint.sh runs, against sources of its own.
  add_test(NAME test_name_check COMMAND python3 ${PROJECT_SOURCE_DIR}/tests/layers/NameCheckTest.py)
endif()
