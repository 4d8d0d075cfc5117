kelvatri_fuzzer(rs_grid_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/rs_grid_fuzzer.cpp DEPS barcode)
