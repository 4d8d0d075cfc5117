# Lists the test suites of a GoogleTest executable and writes one CTest test
# per suite. Every suite runs in a process of its own, its cases together.
#   cmake -DEXE=<executable> -DOUT=<file to write> -P DiscoverSuites.cmake
if(NOT EXE OR NOT OUT)
  message(FATAL_ERROR "DiscoverSuites.cmake: EXE and OUT must be given")
endif()
execute_process(COMMAND "${EXE}" --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE}: listing its tests failed (${rc}):\n${errors}")
endif()
# A suite line is not indented and ends its name with a dot, possibly followed
# by a comment naming the type parameter; test lines are indented.
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND content
      "add_test([==[${suite}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES TIMEOUT 900)\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${EXE}: no test suite in its listing")
endif()
file(WRITE "${OUT}" "${content}")
