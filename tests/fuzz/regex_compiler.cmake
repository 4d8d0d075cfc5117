kelvatri_fuzzer(regex_compiler_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/regex_compiler_fuzzer.cpp DEPS parsing)
