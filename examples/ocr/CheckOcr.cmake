# Runs ocr as a user would and checks what it prints and its exit status:
#   usage    --help lists the document types; a bad --type or --engine is a
#            usage error (status 2)
#   parsers  several files through --parser date: each file read afresh and
#            named, a file without a date prints nothing and makes status 1;
#            a date between words is found
#   vin      --parser vin finds no VIN in an e-mail address
#   streams  a model that reads plain text as unknown characters: no
#            noncharacter on standard output, the library's lines on standard
#            error only
#   model    a document type whose model the bundle lacks: status 1, the
#            reason on standard error, nothing on standard output
#   deep     --engine deep reads the dates with the General network, and
#            every line of a page whose lines are each under a tenth of its
#            height, as the classic engine does
#   long     a page of more glyphs than a field holds: every line read
#   band     light print on a dark band and print in a thin frame: each line
#            read, the band's edge and the frame not read as text
#   zone     --engine deep --type mrtd reads a photographed zone line for line
#            as zone_readrate counts it read (the zone's places settle a
#            digit's place that the network reads as O); --type mrtd reads it
#            with the classic engine as the travel-document reader does, the
#            zone photographed upside down as well
# IMAGES is the folder ocr_test_images wrote.

include(${CMAKE_CURRENT_LIST_DIR}/../common/ExpectOutput.cmake)

# Runs ocr with the arguments given; sets `out` and `err`.
macro(run_ocr expected_status)
  run_expecting(${OCR} ${expected_status} ${ARGN})
endmacro()

# Fails unless `text` holds `part`.
function(expect_in text part)
  string(FIND "${text}" "${part}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "expected '${part}' in:\n${text}")
  endif()
endfunction()

# Fails when `text` holds a line the library logs ("[E] ...", "[W] ...").
function(expect_no_log_line text what)
  if(text MATCHES "(^|\n)\\[(V|D|I|W|E|WTF|T|TT)\\] ")
    message(FATAL_ERROR "a log line on ${what}:\n${text}")
  endif()
endfunction()

set(d1 ${IMAGES}/date-1.png)
set(d2 ${IMAGES}/date-2.png)
set(blank ${IMAGES}/blank.png)

if(MODE STREQUAL "usage")
  run_ocr(0 --help)
  expect_in("${out}" "Document types with a model in the bundle: mrtd, general, solvane_ocr\n")
  expect_in("${out}" "Other document types: austrian_slip, german_slip,")
  run_ocr(2 --type no_such_type ${d1})
  expect_in("${err}" "unknown document type no_such_type")
  expect_in("${err}" "usage: ocr")
  run_ocr(2 --engine no_such_engine ${d1})
  expect_in("${err}" "unknown engine no_such_engine")
  run_ocr(2 --parser no_such_kind ${d1})
  run_ocr(2 --parser regex ${d1})
  run_ocr(2 --type)
  expect_in("${err}" "--type needs a value")
elseif(MODE STREQUAL "parsers")
  # The second date is not the first one again, and the blank page reports
  # nothing rather than the date before it.
  run_ocr(1 --parser date ${d1} ${d2} ${blank})
  expect_exactly("${out}" "${d1}: 2024-03-12 (12.03.2024)" "${d2}: 2019-11-25 (25.11.2019)")
  run_ocr(0 --parser date ${d2} ${d1})
  expect_exactly("${out}" "${d2}: 2019-11-25 (25.11.2019)" "${d1}: 2024-03-12 (12.03.2024)")
  # One file: the value alone.
  run_ocr(0 --parser date ${d2})
  expect_exactly("${out}" "2019-11-25 (25.11.2019)")
  run_ocr(1 --parser date ${blank})
  if(NOT out STREQUAL "")
    message(FATAL_ERROR "a page without a date printed:\n${out}")
  endif()
  # A missing file is named, the others still read.
  run_ocr(1 --parser date ${blank}.missing.png ${d1})
  expect_in("${err}" "${blank}.missing.png: no such file")
  expect_exactly("${out}" "${d1}: 2024-03-12 (12.03.2024)")
  # Read with digits only, the words turn into digits; the stem of their
  # last letter must not take the word gap before the date or after it.
  run_ocr(0 --parser date ${IMAGES}/date-3.png ${IMAGES}/date-4.png)
  expect_exactly("${out}" "${IMAGES}/date-3.png: 2024-03-12 (12.03.2024)" "${IMAGES}/date-4.png: 2024-11-05 (2024-11-05)")
elseif(MODE STREQUAL "vin")
  # The VIN whitelist reads every glyph of an address as a VIN character;
  # a run starting with "0" names no manufacturer's region and is no VIN.
  run_ocr(1 --parser vin ${IMAGES}/email.png)
  if(NOT out STREQUAL "")
    message(FATAL_ERROR "a VIN was found in an e-mail address:\n${out}")
  endif()
  run_ocr(0 --parser e-mail ${IMAGES}/email.png)
  expect_in("${out}" "@")
elseif(MODE STREQUAL "streams")
  run_ocr(0 --type general ${IMAGES}/mark.png)
  # U+FFFF (EF BF BF) and the other noncharacters never reach the output;
  # an unclassified character (the square no model knows) prints as U+FFFD.
  string(HEX "${out}" hex)
  if(hex MATCHES "^(..)*efbfb[ef]")
    message(FATAL_ERROR "a noncharacter on standard output: ${hex}")
  endif()
  if(NOT hex MATCHES "^(..)*efbfbd")
    message(FATAL_ERROR "no replacement character for the unclassified characters: ${hex}")
  endif()
  expect_no_log_line("${out}" "standard output")
elseif(MODE STREQUAL "model")
  # german_slip has no model in the bundle: said with the reason, status 1.
  run_ocr(1 --type german_slip ${d1})
  if(NOT out STREQUAL "")
    message(FATAL_ERROR "output without a model:\n${out}")
  endif()
  expect_in("${err}" "[E] ")
  expect_in("${err}" "Failed to load resource model_german: ")
  expect_in("${err}" "model_german.zzip: no such file or directory")
  expect_in("${err}" "ocr: the model of document type german_slip cannot be used")
  if(err MATCHES "will now crash")
    message(FATAL_ERROR "a crash announced where the program goes on:\n${err}")
  endif()
  run_ocr(0 ${d1} ${d2})
  expect_exactly("${out}" "${d1}: Due 12.03.2024" "${d2}: Paid 25.11.2019")
  # Blue text is read: the engine's colour dropout would have left nothing.
  run_ocr(0 --type general ${IMAGES}/link.png)
  expect_exactly("${out}" "Visit the website")
  expect_no_log_line("${out}" "standard output")
elseif(MODE STREQUAL "deep")
  run_ocr(0 --engine deep ${d1} ${d2})
  expect_in("${out}" "${d1}: ")
  expect_in("${out}" "${d2}: ")
  expect_in("${out}" "12.03.2024")
  run_ocr(2 --engine deep --parser date ${d1})
  # Every line of the page, each under a tenth of its height: the classic
  # engine reads them as drawn, the deep one reads five lines too.
  run_ocr(0 ${IMAGES}/page.png)
  expect_exactly("${out}" "Invoice 2026-11-30" "Amount due 1,284.50 EUR" "Account DE44 5001 0517"
                 "Contact info@example.org" "Thank you")
  run_ocr(0 --engine deep ${IMAGES}/page.png)
  string(REGEX MATCHALL "[^\n]+" read "${out}")
  list(LENGTH read count)
  if(NOT count EQUAL 5)
    message(FATAL_ERROR "the deep engine read ${count} lines of five:\n${out}")
  endif()
  expect_in("${out}" "2026-11-30")
  expect_in("${out}" "1,284.50 EUR")
  expect_in("${out}" "info@example.org")
elseif(MODE STREQUAL "band")
  run_ocr(0 ${IMAGES}/band.png)
  expect_exactly("${out}" "Total 1,284.50 EUR" "Due 12.03.2024")
elseif(MODE STREQUAL "long")
  # A page of more glyphs than a field holds is read whole, every i with its
  # dot (at 28 pixels the text pass leaves its stem two pixels wide).
  run_ocr(0 ${IMAGES}/long.png)
  set(lines)
  foreach(k RANGE 1 24)
    string(LENGTH "${k}" digits)
    if(digits EQUAL 1)
      set(k "0${k}")
    endif()
    list(APPEND lines "Line ${k} of a page with many words")
  endforeach()
  expect_exactly("${out}" ${lines})
elseif(MODE STREQUAL "zone")
  run_ocr(0 --engine deep --type mrtd ${IMAGES}/zone.png)
  file(READ ${IMAGES}/zone.txt lines)
  if(NOT out STREQUAL lines)
    message(FATAL_ERROR "the zone read as:\n${out}\nnot as its lines:\n${lines}")
  endif()
  foreach(photo zone.png zone-turned.png)
    run_ocr(0 --type mrtd ${IMAGES}/${photo})
    if(NOT out STREQUAL lines)
      message(FATAL_ERROR "${photo} read by the classic engine as:\n${out}\nnot as its lines:\n${lines}")
    endif()
  endforeach()
else()
  message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()
