# Installs the built tree into a staging folder, then builds the README's
# program from outside twice, with find_package(kelvatri) and with
# pkg-config, and runs both on the bundled sample.
#   cmake -DBUILD=<build dir> -DSOURCE=<source dir> -DWORK=<scratch dir> -P CheckInstall.cmake
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command} failed (${status}):\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()
function(expect_sample_texts out what)
  foreach(text "Hello from the scan example!" "KV-128-0042")
    string(FIND "${out}" "${text}\n" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${what} did not print '${text}':\n${out}")
    endif()
  endforeach()
endfunction()

file(REMOVE_RECURSE ${WORK})
set(stage ${WORK}/stage)
run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${stage})
set(sample ${SOURCE}/examples/sample.png)
set(program ${SOURCE}/examples/minimal/main.cpp)

# find_package
run(${CMAKE_COMMAND} -S ${SOURCE}/tests/install/project -B ${WORK}/cmake -G Ninja
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=${stage} -DMINIMAL_SOURCE=${program})
run(${CMAKE_COMMAND} --build ${WORK}/cmake)
run(${WORK}/cmake/minimal ${sample})
expect_sample_texts("${out}" "the find_package build")

# pkg-config
set(ENV{PKG_CONFIG_PATH} ${stage}/lib/pkgconfig)
find_program(PKG_CONFIG pkg-config REQUIRED)
run(${PKG_CONFIG} --cflags --libs kelvatri)
string(STRIP "${out}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${PKG_CONFIG} --variable=bundledir kelvatri)
string(STRIP "${out}" bundle)
file(MAKE_DIRECTORY ${WORK}/pc)
run(c++ -O1 ${program} -o ${WORK}/pc/minimal ${flags})
file(COPY ${bundle}/ DESTINATION ${WORK}/pc/Ombrelith.bundle)
run(${WORK}/pc/minimal ${sample})
expect_sample_texts("${out}" "the pkg-config build")
