kelvatri_fuzzer(bundle_media_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bundle_media_fuzzer.cpp DEPS ui)
