# Runs camera on the bundled sample video and checks that each of its two
# QR Codes is printed, once; then that a missing video is refused with its
# name and exit status 1.

execute_process(COMMAND ${CAMERA} --barcode qr ${SAMPLE}
                OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 120)
message("${text}${err}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "camera exited with ${status}")
endif()
set(expected "QR Code: KELVATRI LIVE ONE\nQR Code: https://example.org/live/2\n")
if(NOT text STREQUAL expected)
  message(FATAL_ERROR "expected exactly:\n${expected}got:\n${text}")
endif()

execute_process(COMMAND ${CAMERA} ${SAMPLE}.missing
                OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 1 OR NOT err MATCHES "sample.avi.missing")
  message(FATAL_ERROR "a missing video gave status ${status} and '${err}'")
endif()
