kelvatri_fuzzer(field_parsers_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/field_parsers_fuzzer.cpp DEPS parsing)
