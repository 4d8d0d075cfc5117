kelvatri_fuzzer(pdf417_engine_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pdf417_engine_fuzzer.cpp DEPS barcode)
