# Runs scan as a user would and checks its output and exit status:
# on the bundled sample (MODE sample), or on a file that does not exist
# (MODE unreadable).
if(MODE STREQUAL "unreadable")
  execute_process(COMMAND ${SCAN} ${SAMPLE} "${SAMPLE}.missing.png"
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  message("${out}${err}")
  if(NOT status EQUAL 1)
    message(FATAL_ERROR "scan exited with ${status}, not 1")
  endif()
  string(FIND "${err}" "cannot read image '${SAMPLE}.missing.png'" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the unreadable file was not reported")
  endif()
  set(expected_lines "  QR Code: Hello from the scan example!")  # the readable file is still scanned
else()
  execute_process(COMMAND ${SCAN} ${SAMPLE}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  message("${out}${err}")
  if(NOT err STREQUAL "")
    message(FATAL_ERROR "scan wrote to standard error")
  endif()
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "scan exited with ${status}")
  endif()
  set(expected_lines "sample.png: Valid" "  QR Code: Hello from the scan example!"
                     "  Code 128: KV-128-0042")
endif()
foreach(expected IN LISTS expected_lines)
  string(FIND "${out}" "${expected}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing from the output: ${expected}")
  endif()
endforeach()
