kelvatri_fuzzer(vexnet_stream_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vexnet_stream_fuzzer.cpp DEPS ocr_vexnet)
