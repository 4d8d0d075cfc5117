kelvatri_fuzzer(string_input_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/string_input_fuzzer.cpp DEPS api)
