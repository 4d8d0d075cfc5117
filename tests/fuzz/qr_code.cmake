kelvatri_fuzzer(qr_code_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/qr_code_fuzzer.cpp DEPS barcode)
