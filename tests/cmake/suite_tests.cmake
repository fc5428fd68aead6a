# Run after a test program is built: writes its ctest tests into CTEST_FILE,
# one per share of its GoogleTest tests (GoogleTest's own sharding, about
# TESTS_PER_SHARE tests each). Under the sanitizers each start and exit of a
# large program costs a fraction of a second (LeakSanitizer scans the whole
# data segment at exit), more than most tests take, so a process per test or
# per suite spends more time starting than testing; a share keeps each process
# to a few seconds.
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE listed)
if(NOT listed EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed: ${listed}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(tests 0)
foreach(line IN LISTS lines)
  # A test line is indented under its suite's line.
  if(line MATCHES "^  [^ ]")
    math(EXPR tests "${tests} + 1")
  endif()
endforeach()
math(EXPR shares "(${tests} + ${TESTS_PER_SHARE} - 1) / ${TESTS_PER_SHARE}")
if(shares LESS 1)
  set(shares 1)
endif()

set(script "")
math(EXPR last "${shares} - 1")
foreach(index RANGE ${last})
  math(EXPR number "${index} + 1")
  set(name "${PREFIX}${number}/${shares}")
  string(APPEND script
    "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES TIMEOUT 300 LABELS [==[${LABEL}]==]")
  if(shares GREATER 1)
    string(APPEND script
      " ENVIRONMENT [==[GTEST_TOTAL_SHARDS=${shares};GTEST_SHARD_INDEX=${index}]==]")
  endif()
  string(APPEND script ")\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
