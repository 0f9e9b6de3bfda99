# Shared by the build checks' own tests: runs the check ${VZ_CHECK} on the tree ${VZ_WORK} and fails the test
# when it refuses what it should pass or passes what it should refuse; its output is left in last_output.
function(check_tree expect_failure label)
  execute_process(COMMAND ${CMAKE_COMMAND} -DVZ_SOURCE_DIR=${VZ_WORK} -P ${VZ_CHECK}
    RESULT_VARIABLE result ERROR_VARIABLE output)
  if(expect_failure AND result EQUAL 0)
    message(FATAL_ERROR "${label}: not refused")
  elseif(NOT expect_failure AND NOT result EQUAL 0)
    message(FATAL_ERROR "${label}: refused:\n${output}")
  endif()
  set(last_output "${output}" PARENT_SCOPE)
endfunction()
