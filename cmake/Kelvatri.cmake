# Helpers shared by every folder's CMakeLists.txt.

# kelvatri_library(<target> SOURCES <files...> [DEPS <targets...>])
# One static library per source folder; every one is linked into `kelvatri`.
set(KELVATRI_TARGETS platform core_runtime core_imaging ocr_result ocr_tarvic ocr_vexnet ocr_deep
    parsing recognition barcode api camera ui)

# Drops the project's own targets that have no sources yet, so that a folder
# can name the layers below it before they exist.
function(kelvatri_existing_deps out)
  set(result "")
  foreach(dep IN LISTS ARGN)
    if(dep IN_LIST KELVATRI_TARGETS AND NOT TARGET ${dep})
      continue()
    endif()
    list(APPEND result ${dep})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(kelvatri_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  kelvatri_existing_deps(deps ${ARG_DEPS})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${deps})
  target_link_libraries(kelvatri INTERFACE ${target})
endfunction()

# kelvatri_test(<name> SOURCES <files...> [DEPS <targets...>])
# One GoogleTest executable per library target, registered with CTest.
function(kelvatri_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE KELVATRI_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()

# kelvatri_bench(<name> SOURCES <files...> [DEPS <targets...>])
function(kelvatri_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE KELVATRI_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# kelvatri_fuzzer(<name> SOURCES <files...> [DEPS <targets...>])
# A libFuzzer target; built only in the fuzz configuration (clang).
function(kelvatri_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY KELVATRI_FUZZERS ${name})
endfunction()
