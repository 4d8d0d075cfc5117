kelvatri_fuzzer(image_input_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/image_input_fuzzer.cpp DEPS api)
