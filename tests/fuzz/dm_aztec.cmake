kelvatri_fuzzer(dm_aztec_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/dm_aztec_fuzzer.cpp DEPS barcode)
