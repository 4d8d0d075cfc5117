kelvatri_fuzzer(ocr_result_xml_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ocr_result_xml_fuzzer.cpp DEPS ocr_result)
