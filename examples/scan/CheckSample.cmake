# Runs scan as a user would and checks its output and exit status:
#   sample      the bundled sample: its QR Code and its Code 128
#   unreadable  a file that does not exist: exit status 1, the file named
#   upca        one UPC-A symbol with every symbology on: printed once, as UPC-A
#   inverse     white-on-black symbols: read with --inverse; without it, the
#               located ones are named on standard error
#   gray        a UPC-A symbol amid a gray page: lines crossing it obliquely
#               read no other symbol
#   pdf417      a turned PDF417 symbol, with PDF417 alone and with every reader
#   edge        a QR Code cut by the image edge: located, not read, and said
#               so on standard error; a white page says nothing
# IMAGES is the folder scan_test_images wrote.

include(${CMAKE_CURRENT_LIST_DIR}/../common/ExpectOutput.cmake)

# Runs scan with the arguments given; sets `out` and `err` and fails on a
# status other than `expected_status` or, for status 0, on anything written to
# standard error.
function(run_scan expected_status)
  run_expecting(${SCAN} ${expected_status} ${ARGN})
  if(expected_status EQUAL 0 AND NOT err STREQUAL "")
    message(FATAL_ERROR "scan wrote to standard error")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

if(MODE STREQUAL "unreadable")
  run_scan(1 ${SAMPLE} "${SAMPLE}.missing.png")
  string(FIND "${err}" "cannot read image '${SAMPLE}.missing.png'" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the unreadable file was not reported")
  endif()
  # The readable file is still scanned.
  expect_exactly("${out}" "${SAMPLE}: Valid" "  QR Code: Hello from the scan example!" "  Code 128: KV-128-0042")
elseif(MODE STREQUAL "sample")
  run_scan(0 ${SAMPLE})
  expect_exactly("${out}" "${SAMPLE}: Valid" "  QR Code: Hello from the scan example!" "  Code 128: KV-128-0042")
elseif(MODE STREQUAL "upca")
  run_scan(0 ${IMAGES}/upca.png)
  expect_exactly("${out}" "${IMAGES}/upca.png: Valid" "  UPCA: 036000291452")
  # Only EAN-13 on: the EAN-13 reader reads the symbol, and as UPC-A.
  run_scan(0 --barcode ean13 ${IMAGES}/upca.png)
  expect_exactly("${out}" "${IMAGES}/upca.png: Valid" "  UPCA: 036000291452")
elseif(MODE STREQUAL "inverse")
  set(files ${IMAGES}/inverse-qr.png ${IMAGES}/inverse-datamatrix.png ${IMAGES}/inverse-aztec.png
            ${IMAGES}/inverse-code128.png)
  run_scan(0 --inverse ${files})
  expect_exactly("${out}"
    "${IMAGES}/inverse-qr.png: Valid" "  QR Code: INVERSE QR"
    "${IMAGES}/inverse-datamatrix.png: Valid" "  Data Matrix: INVERSE DM"
    "${IMAGES}/inverse-aztec.png: Valid" "  Aztec: INVERSE AZTEC"
    "${IMAGES}/inverse-code128.png: Valid" "  Code 128: INVERSE-128")
  # Without --inverse nothing is read; the two-dimensional symbols are
  # located, and standard error says so.
  run_expecting(${SCAN} 0 ${files})
  expect_exactly("${out}"
    "${IMAGES}/inverse-qr.png: Empty" "${IMAGES}/inverse-datamatrix.png: Empty"
    "${IMAGES}/inverse-aztec.png: Empty" "${IMAGES}/inverse-code128.png: Empty")
  set(located "a symbol was located but could not be read (is it whole, with its quiet zone, inside the image? light on dark? try --inverse)")
  expect_exactly("${err}" "scan: ${IMAGES}/inverse-qr.png: ${located}" "scan: ${IMAGES}/inverse-datamatrix.png: ${located}"
    "scan: ${IMAGES}/inverse-aztec.png: ${located}")
elseif(MODE STREQUAL "gray")
  run_scan(0 ${IMAGES}/gray.png)
  expect_exactly("${out}" "${IMAGES}/gray.png: Valid" "  UPCA: 036000291452")
elseif(MODE STREQUAL "pdf417")
  run_scan(0 --barcode pdf417 ${IMAGES}/pdf417.png)
  expect_exactly("${out}" "${IMAGES}/pdf417.png: Valid" "  PDF417: PDF417 from the scan example")
  run_scan(0 ${IMAGES}/pdf417.png)
  expect_exactly("${out}" "${IMAGES}/pdf417.png: Valid" "  PDF417: PDF417 from the scan example")
elseif(MODE STREQUAL "edge")
  run_expecting(${SCAN} 0 ${IMAGES}/edge-qr.png ${IMAGES}/blank.png)
  expect_exactly("${out}" "${IMAGES}/edge-qr.png: Empty" "${IMAGES}/blank.png: Empty")
  expect_exactly("${err}" "scan: ${IMAGES}/edge-qr.png: a symbol was located but could not be read (is it whole, with its quiet zone, inside the image? light on dark? try --inverse)")
else()
  message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()
