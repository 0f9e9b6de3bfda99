# Runs the event-loop check at every build, so a nested loop in product code
# stops the build with the file and the line.
add_custom_target(vz_event_loop_check ALL
  COMMAND ${CMAKE_COMMAND} -DVZ_SOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/CheckEventLoops.cmake
  COMMENT "Checking that product code runs no nested event loop"
  VERBATIM)
foreach(layer vz_platform vz_support vz_config vz_logging vz_discovery vz_run vz_unattended vz_app vz_fleet)
  if(TARGET ${layer})
    add_dependencies(${layer} vz_event_loop_check)
  endif()
endforeach()

# The check itself, against every form of a nested loop.
if(VZ_BUILD_TESTS)
  add_test(NAME test_event_loop_check COMMAND ${CMAKE_COMMAND}
    -DVZ_CHECK=${PROJECT_SOURCE_DIR}/cmake/CheckEventLoops.cmake -DVZ_WORK=${PROJECT_BINARY_DIR}/event-loop-check-tree
    -P ${PROJECT_SOURCE_DIR}/tests/layers/EventLoopCheckTest.cmake)
endif()
