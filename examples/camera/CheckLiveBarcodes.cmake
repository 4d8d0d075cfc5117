# Runs camera on the live barcode videos (MAKER writes them into FOLDER) and
# checks that the live screen prints every symbol that scan reads on still
# frames of the same video (the first, middle and last frame, as they are and
# scaled to 640x480), each once and nothing else:
#   wide  a Code 128 about 1000 px wide in the middle of a 1280x720 video,
#         with every symbology and with --barcode code128
#   edge  a Code 128 sliding down along the frame's right edge
#   five  five symbols of five kinds at once

file(MAKE_DIRECTORY "${FOLDER}")

# Sets `lines` to the sorted lines "TYPE: TEXT" that scan reads on stills of `kind`.
function(still_reads kind)
  set(files)
  foreach(frame 0 15 29)
    foreach(size "" "640;480")
      set(still "${FOLDER}/${kind}-${frame}${size}.png")
      string(REPLACE ";" "x" still "${still}")
      execute_process(COMMAND ${MAKER} frame ${kind} ${frame} ${still} ${size} RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "camera_barcode_video frame ${kind} ${frame} exited with ${status}")
      endif()
      list(APPEND files ${still})
    endforeach()
  endforeach()
  execute_process(COMMAND ${SCAN} ${files} OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "scan exited with ${status}")
  endif()
  set(found)
  string(REPLACE "\n" ";" text "${text}")
  foreach(line IN LISTS text)
    if(line MATCHES "^  (.+)$")
      list(APPEND found "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES found)
  list(SORT found)
  set(lines "${found}" PARENT_SCOPE)
endfunction()

# Runs camera on `video` with the further arguments; fails unless it prints
# exactly the lines `expected` (in any order), each once.
function(expect_live video expected)
  execute_process(COMMAND ${CAMERA} ${ARGN} ${video}
                  OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 180)
  message("camera ${ARGN} ${video}:\n${text}${err}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "camera exited with ${status}")
  endif()
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\n" ";" printed "${text}")
  list(SORT printed)
  if(NOT printed STREQUAL expected)
    message(FATAL_ERROR "camera printed '${printed}', scan reads '${expected}' on the stills")
  endif()
endfunction()

foreach(kind wide edge five)
  set(video "${FOLDER}/${kind}.avi")
  execute_process(COMMAND ${MAKER} ${kind} ${video} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "camera_barcode_video ${kind} exited with ${status}")
  endif()
  still_reads(${kind})
  list(LENGTH lines count)
  if(kind STREQUAL "five" AND NOT count EQUAL 5 OR NOT kind STREQUAL "five" AND NOT count EQUAL 1)
    message(FATAL_ERROR "scan reads '${lines}' on the stills of ${kind}")
  endif()
  expect_live(${video} "${lines}")
endforeach()
expect_live("${FOLDER}/wide.avi" "Code 128: KELVATRI WIDE 128 42" --barcode code128)
