# Helpers shared by every folder's CMakeLists.txt.

# kelvatri_library(<target> SOURCES <files...> [DEPS <targets...>])
# One static library per source folder; every one is linked into `kelvatri`.
set(KELVATRI_TARGETS platform core_runtime core_imaging ocr_result ocr_vexnet ocr_tarvic ocr_deep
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

# kelvatri_precompile(<target> <Library|Test>)
# Marks the target to take the headers of cmake/precompiled/<kind>.h
# precompiled (with KELVATRI_PCH), in place of parsing them again in every
# source. The header is compiled once per kind and set of definitions, by
# kelvatri_share_precompiled_headers() once every target exists: each one is
# about 150 MB, so one per target filled small build disks.
function(kelvatri_precompile target kind)
  if(KELVATRI_PCH)
    set_property(GLOBAL APPEND PROPERTY KELVATRI_PCH_TARGETS ${target})
    set_property(TARGET ${target} PROPERTY KELVATRI_PCH_KIND ${kind})
  endif()
endfunction()

# kelvatri_share_precompiled_headers()
# Called at the end of the top-level CMakeLists.txt. The first target of a
# kind compiles the header; later targets of that kind with the same own
# definitions and options reuse its result. A target whose definitions differ
# (a header compiled under other macros is refused by the compiler) compiles
# its own.
function(kelvatri_share_precompiled_headers)
  get_property(targets GLOBAL PROPERTY KELVATRI_PCH_TARGETS)
  set(keys "")
  foreach(target IN LISTS targets)
    get_target_property(kind ${target} KELVATRI_PCH_KIND)
    get_target_property(definitions ${target} COMPILE_DEFINITIONS)
    get_target_property(options ${target} COMPILE_OPTIONS)
    string(MD5 key "${kind}|${definitions}|${options}")
    if(key IN_LIST keys)
      target_precompile_headers(${target} REUSE_FROM ${donor_${key}})
    else()
      list(APPEND keys ${key})
      set(donor_${key} ${target})
      target_precompile_headers(${target} PRIVATE
        $<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/precompiled/${kind}.h>)
    endif()
  endforeach()
endfunction()

# kelvatri_unity(<target>)
# With KELVATRI_UNITY the target's sources are compiled eight at a time, one
# compiler run for several files: helpers at file scope must then have names
# of their own across the files of one target.
function(kelvatri_unity target)
  if(KELVATRI_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()

function(kelvatri_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  kelvatri_existing_deps(deps ${ARG_DEPS})
  add_library(${target} STATIC ${ARG_SOURCES})
  kelvatri_precompile(${target} Library)
  kelvatri_unity(${target})
  # Installed archives carry the project's prefix (libkelvatri_core_runtime.a),
  # so that they cannot clash with other libraries in a shared prefix.
  set_target_properties(${target} PROPERTIES OUTPUT_NAME kelvatri_${target})
  # The headers are C++20: whoever links the library compiles as C++20 too.
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
                                              $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/kelvatri>)
  target_link_libraries(${target} PUBLIC ${deps})
  target_link_libraries(kelvatri INTERFACE ${target})
  install(TARGETS ${target} EXPORT kelvatriTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
endfunction()

# kelvatri_folder_library(<target> [DEPS <targets...>])
# The library of the calling source folder: every .cpp file below it. Nothing
# while the folder has no sources yet.
function(kelvatri_folder_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    kelvatri_library(${target} SOURCES ${sources} DEPS ${ARG_DEPS})
  endif()
endfunction()

# kelvatri_test(<name> SOURCES <files...> [DEPS <targets...>])
# One GoogleTest executable per library target, registered with CTest a
# test per suite.
function(kelvatri_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  kelvatri_precompile(${name} Test)
  kelvatri_unity(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Every test compiles threaded, whatever it links, so that all of them can
  # share one precompiled header (-pthread defines a macro).
  target_compile_options(${name} PRIVATE -pthread)
  target_compile_definitions(${name} PRIVATE KELVATRI_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # One CTest test per suite, found after every build of the executable: a
  # process per suite keeps suites apart without paying a start-up per case.
  set(suites "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${name}> -DOUT=${suites}
            -P ${PROJECT_SOURCE_DIR}/cmake/DiscoverSuites.cmake
    VERBATIM)
  set(include "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
  file(WRITE "${include}"
    "if(EXISTS [==[${suites}]==])\n  include([==[${suites}]==])\n"
    "else()\n  add_test([==[${name}_NOT_BUILT]==] [==[${name}_NOT_BUILT]==])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include}")
endfunction()

# kelvatri_folder_tests(<target> [DEPS <targets...>])
# The test executable <target>_tests of a library target: every *Test.cpp
# file below the calling folder, linked to the target and DEPS. Nothing while
# the folder has no tests or the target does not exist.
function(kelvatri_folder_tests target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  if(sources AND TARGET ${target})
    kelvatri_test(${target}_tests SOURCES ${sources} DEPS ${target} ${ARG_DEPS})
  endif()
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

# kelvatri_command_line_test(<name> COMMAND <program> [<leading arguments>...])
# Checks that a program a user runs answers --help and refuses unknown options.
function(kelvatri_command_line_test name)
  cmake_parse_arguments(ARG "" "" "COMMAND" ${ARGN})
  list(POP_FRONT ARG_COMMAND program)
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=${program} "-DARGS=${ARG_COMMAND}"
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckCommandLine.cmake)
endfunction()
