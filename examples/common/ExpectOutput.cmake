# Checks shared by the examples' command-line tests (cmake -P scripts).

# Fails unless `text` is exactly the lines given, each ended by a newline.
function(expect_exactly text)
  string(REPLACE ";" "\n" lines "${ARGN}")
  if(NOT text STREQUAL "${lines}\n")
    message(FATAL_ERROR "expected exactly:\n${lines}\ngot:\n${text}")
  endif()
endfunction()

# Runs `program` with the arguments given; sets `out` and `err` in the caller
# and fails on an exit status other than `expected_status`.
function(run_expecting program expected_status)
  execute_process(COMMAND ${program} ${ARGN} OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE status)
  message("${text}${errors}")
  if(NOT status EQUAL expected_status)
    message(FATAL_ERROR "${program} ${ARGN} exited with ${status}, not ${expected_status}")
  endif()
  set(out "${text}" PARENT_SCOPE)
  set(err "${errors}" PARENT_SCOPE)
endfunction()
