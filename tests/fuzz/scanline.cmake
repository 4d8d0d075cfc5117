kelvatri_fuzzer(scanline_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/scanline_fuzzer.cpp DEPS barcode)
