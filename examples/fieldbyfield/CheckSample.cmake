# Runs fieldbyfield headless on the bundled sample video (an amount, then an
# IBAN) and checks that both values are confirmed exactly, each only after
# three identical reads, and printed once Next is pressed on the IBAN; that
# --snapshot writes a PNG of the screen; then that a missing video is refused
# with its name and exit status 1.

get_filename_component(snapshot "${CMAKE_CURRENT_BINARY_DIR}/fieldbyfield-snapshot-check.png" ABSOLUTE)
file(REMOVE "${snapshot}")
execute_process(COMMAND ${PROGRAM} --field amount --field iban --threshold 3 --snapshot ${snapshot} ${SAMPLE}
                OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 120)
message("${text}${err}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "fieldbyfield exited with ${status}")
endif()
set(expected "amount: 1234,56\niban: DE89370400440532013000\n")
if(NOT text STREQUAL expected)
  message(FATAL_ERROR "expected exactly:\n${expected}got:\n${text}")
endif()
if(NOT EXISTS "${snapshot}")
  message(FATAL_ERROR "--snapshot wrote nothing")
endif()
file(READ "${snapshot}" magic LIMIT 4 HEX)
file(REMOVE "${snapshot}")
if(NOT magic STREQUAL "89504e47")
  message(FATAL_ERROR "--snapshot did not write a PNG")
endif()

execute_process(COMMAND ${PROGRAM} --field amount ${SAMPLE}.missing
                OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 1 OR NOT err MATCHES "sample.avi.missing")
  message(FATAL_ERROR "a missing video gave status ${status} and '${err}'")
endif()
