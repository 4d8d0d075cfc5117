kelvatri_fuzzer(text_detector_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/text_detector_fuzzer.cpp DEPS ocr_tarvic)
