kelvatri_fuzzer(tarvic_model_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tarvic_model_fuzzer.cpp DEPS ocr_tarvic)
