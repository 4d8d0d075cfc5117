kelvatri_fuzzer(bundle_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bundle_fuzzer.cpp DEPS platform)
