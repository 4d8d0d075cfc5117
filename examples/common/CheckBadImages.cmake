# Runs PROGRAM (ocr, scan or document) on files that hold no image it can
# read: it must end with exit status 1, not abort, and name each file with
# the reason on standard error.
#   cmake -DPROGRAM=... -DFIXTURES=tests/examples/common -P CheckBadImages.cmake

include(${CMAKE_CURRENT_LIST_DIR}/ExpectOutput.cmake)

run_expecting(${PROGRAM} 1 ${FIXTURES}/oversized.png ${FIXTURES}/truncated.jpg ${FIXTURES}/no-such-file.png)
foreach(expected "oversized.png'?: too large to read" "truncated.jpg'?: truncated" "no-such-file.png'?: no such file")
  if(NOT err MATCHES "${expected}")
    message(FATAL_ERROR "standard error does not say '${expected}'")
  endif()
endforeach()
if(NOT out STREQUAL "")
  message(FATAL_ERROR "files without an image printed '${out}'")
endif()
