kelvatri_fuzzer(deep_model_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/deep_model_fuzzer.cpp DEPS ocr_deep)
