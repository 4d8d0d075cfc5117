# Runs camera on the bundled sample video and checks that each of its two
# QR Codes is printed, once; that --snapshot writes a PNG of the settled
# screen, as bright as the video; then
# that a missing video is refused with its name and exit status 1.

include(${CMAKE_CURRENT_LIST_DIR}/ExpectPng.cmake)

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

# The snapshot is taken once the screen has settled: the camera picture has
# faded in, so the screen is as bright as the video under the overlay's few
# marks. Three runs: a snapshot taken too early shows in most of them.
execute_process(COMMAND ${CHECKER} mean ${SAMPLE} OUTPUT_VARIABLE video_mean RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "camera_check_picture cannot read ${SAMPLE}")
endif()
string(STRIP "${video_mean}" video_mean)
get_filename_component(snapshot "${CMAKE_CURRENT_BINARY_DIR}/camera-snapshot-check.png" ABSOLUTE)
foreach(run 1 2 3)
  file(REMOVE "${snapshot}")
  execute_process(COMMAND ${CAMERA} --barcode qr --snapshot ${snapshot} ${SAMPLE}
                  OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 120)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "--snapshot gave status ${status} and '${err}'")
  endif()
  expect_png("${snapshot}" --snapshot)
  execute_process(COMMAND ${CHECKER} mean ${snapshot} OUTPUT_VARIABLE screen_mean RESULT_VARIABLE status)
  file(REMOVE "${snapshot}")
  string(STRIP "${screen_mean}" screen_mean)
  message("snapshot ${run}: mean brightness ${screen_mean}, the video's ${video_mean}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "camera_check_picture cannot read the snapshot")
  endif()
  math(EXPR difference "${screen_mean} - ${video_mean}")
  if(difference LESS -12 OR difference GREATER 12)
    message(FATAL_ERROR "the snapshot's mean brightness is ${screen_mean}, the video's ${video_mean}")
  endif()
endforeach()

execute_process(COMMAND ${CAMERA} ${SAMPLE}.missing
                OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 1 OR NOT err MATCHES "sample.avi.missing")
  message(FATAL_ERROR "a missing video gave status ${status} and '${err}'")
endif()
