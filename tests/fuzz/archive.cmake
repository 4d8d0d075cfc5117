kelvatri_fuzzer(archive_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/archive_fuzzer.cpp DEPS core_runtime)
