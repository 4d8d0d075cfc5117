kelvatri_fuzzer(bank_vehicle_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bank_vehicle_fuzzer.cpp DEPS parsing)
