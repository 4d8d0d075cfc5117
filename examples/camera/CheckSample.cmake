# Runs camera on the bundled sample video and checks that each of its two
# QR Codes is printed, once; that --snapshot writes a PNG of the screen; then
# that a missing video is refused with its name and exit status 1.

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

get_filename_component(snapshot "${CMAKE_CURRENT_BINARY_DIR}/camera-snapshot-check.png" ABSOLUTE)
file(REMOVE "${snapshot}")
execute_process(COMMAND ${CAMERA} --barcode qr --snapshot ${snapshot} ${SAMPLE}
                OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 120)
if(NOT status EQUAL 0 OR NOT EXISTS "${snapshot}")
  message(FATAL_ERROR "--snapshot gave status ${status} and '${err}'")
endif()
file(READ "${snapshot}" magic LIMIT 4 HEX)
file(REMOVE "${snapshot}")
if(NOT magic STREQUAL "89504e47")
  message(FATAL_ERROR "--snapshot did not write a PNG")
endif()

execute_process(COMMAND ${CAMERA} ${SAMPLE}.missing
                OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 1 OR NOT err MATCHES "sample.avi.missing")
  message(FATAL_ERROR "a missing video gave status ${status} and '${err}'")
endif()
