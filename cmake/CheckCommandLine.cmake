# A program follows the command-line habits: --help prints its usage on
# standard output and exits 0; an unknown option is refused with the usage on
# standard error and exit status 2.
#   cmake -DPROGRAM=<path> [-DARGS=<leading arguments>] -P CheckCommandLine.cmake
execute_process(COMMAND ${PROGRAM} ${ARGS} --help RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out MATCHES "usage" OR NOT err STREQUAL "")
  message(FATAL_ERROR "--help: status ${status}, standard output:\n${out}\nstandard error:\n${err}")
endif()
execute_process(COMMAND ${PROGRAM} ${ARGS} --no-such-option RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT status EQUAL 2 OR NOT err MATCHES "usage" OR NOT out STREQUAL "")
  message(FATAL_ERROR "unknown option: status ${status}, standard output:\n${out}\nstandard error:\n${err}")
endif()
