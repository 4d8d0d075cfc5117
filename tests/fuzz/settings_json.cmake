kelvatri_fuzzer(settings_json_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/settings_json_fuzzer.cpp DEPS platform)
