# Run by CTest as it reads the tests: adds one test for each GoogleTest suite of PROGRAM, named
# after the suite and run in one process of its own, with the test properties in PROPERTIES.
if(NOT EXISTS "${PROGRAM}")
  add_test("${PROGRAM}_NOT_BUILT" "${PROGRAM}")
  return()
endif()
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests OUTPUT_VARIABLE listing
                ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot list the tests of ${PROGRAM}: ${status}\n${listing}${errors}")
endif()
# A suite's line is its name and a full stop; its tests follow on indented lines.
string(REGEX MATCHALL "\n[A-Za-z0-9_/]+\\." suites "\n${listing}")
foreach(suite IN LISTS suites)
  string(REGEX REPLACE "^\n(.*)\\.$" "\\1" suite "${suite}")
  add_test("${suite}" "${PROGRAM}" "--gtest_filter=${suite}.*")
  set_tests_properties("${suite}" PROPERTIES ${PROPERTIES})
endforeach()
