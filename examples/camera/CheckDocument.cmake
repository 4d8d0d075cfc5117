# Makes the document video, runs camera --document on it and checks that the
# straightened card is written as a PNG the way it reads: landscape, the
# card's picture upright (CHECKER compares it with the card); then that
# --snapshot with --document writes the screen while the card is in view.
# PICTURE (WIDTHxHEIGHT;BLUR;QUALITY) makes a webcam's video instead; with
# REFUSED (a regular expression) nothing may be captured, and the program
# must say why on stderr matching it.

include(${CMAKE_CURRENT_LIST_DIR}/ExpectPng.cmake)

execute_process(COMMAND ${MAKER} ${VIDEO} ${PICTURE} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "camera_document_video exited with ${status}")
endif()
file(REMOVE "${OUTPUT}" "${SNAPSHOT}")
if(DEFINED REFUSED)
  execute_process(COMMAND ${CAMERA} --document --output ${OUTPUT} ${VIDEO}
                  OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 180)
  message("${text}${err}")
  if(NOT status EQUAL 1 OR NOT text STREQUAL "" OR EXISTS "${OUTPUT}")
    message(FATAL_ERROR "camera --document captured a document, or gave status ${status}")
  endif()
  if(NOT err MATCHES "^camera: [^\n]*: no document was captured: ${REFUSED}")
    message(FATAL_ERROR "camera --document did not say '${REFUSED}'")
  endif()
  return()
endif()
execute_process(COMMAND ${CAMERA} --document --output ${OUTPUT} --snapshot ${SNAPSHOT} ${VIDEO}
                OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 180)
message("${text}${err}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "camera --document gave status ${status}")
endif()
if(NOT text MATCHES "^Document: ([0-9]+)x([0-9]+) written to ")
  message(FATAL_ERROR "unexpected output '${text}'")
endif()
expect_png("${OUTPUT}" --output)
execute_process(COMMAND ${CHECKER} card ${OUTPUT} OUTPUT_VARIABLE measured ERROR_VARIABLE err RESULT_VARIABLE status)
message("${measured}${err}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the document is not the card as it reads")
endif()
expect_png("${SNAPSHOT}" "--snapshot with --document")
