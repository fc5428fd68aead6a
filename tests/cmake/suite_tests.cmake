# Run after a test program is built: writes one ctest test per GoogleTest suite
# of it into CTEST_FILE. A process per suite rather than per test: under the
# sanitizers each start and exit of a large program costs a fraction of a
# second, more than most tests take.
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE listed)
if(NOT listed EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed: ${listed}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
foreach(line IN LISTS lines)
  # A suite line starts in column 1 and its name ends with a dot; a comment
  # after it names a type parameter.
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND script
      "add_test([==[${PREFIX}${suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${PREFIX}${suite}]==] PROPERTIES TIMEOUT 300 LABELS [==[${LABEL}]==])\n")
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
