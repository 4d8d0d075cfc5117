kelvatri_fuzzer(linear_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/linear_fuzzer.cpp DEPS barcode)
