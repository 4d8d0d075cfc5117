kelvatri_fuzzer(pdf417_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pdf417_fuzzer.cpp DEPS barcode)
