# Checks shared by the examples' command-line tests (cmake -P scripts).

# Fails unless `text` is exactly the lines given, each ended by a newline.
function(expect_exactly text)
  string(REPLACE ";" "\n" lines "${ARGN}")
  if(NOT text STREQUAL "${lines}\n")
    message(FATAL_ERROR "expected exactly:\n${lines}\ngot:\n${text}")
  endif()
endfunction()
