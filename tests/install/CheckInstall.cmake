# Installs the built tree into a staging folder, checks that every installed
# archive carries the project's prefix, then builds the README's program from
# outside twice, with find_package(kelvatri) (the outside project sets no C++
# standard) and with pkg-config, and runs both on the bundled sample. The
# public headers, included with -I, compile without a warning under -Wall
# -Wextra.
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

# Archives named after the project: nothing like libcore_runtime.a.
file(GLOB archives RELATIVE ${stage}/lib ${stage}/lib/*.a)
if(NOT archives)
  message(FATAL_ERROR "no archive installed in ${stage}/lib")
endif()
foreach(archive IN LISTS archives)
  if(NOT archive MATCHES "^libkelvatri_")
    message(FATAL_ERROR "the installed archive ${archive} does not carry the prefix libkelvatri_")
  endif()
endforeach()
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

# Every public header (the application-facing classes) in one translation
# unit, the library's folder with -I, the dependencies' folders as system
# folders: not one warning under -Wall -Wextra.
set(include ${stage}/include/kelvatri)
file(GLOB_RECURSE headers RELATIVE ${include} ${include}/CommonFramework/*.h)
list(SORT headers)
set(unit "")
foreach(header IN LISTS headers)
  string(APPEND unit "#include \"${header}\"\n")
endforeach()
file(WRITE ${WORK}/headers.cpp "${unit}")
set(header_flags "")
foreach(flag IN LISTS flags)
  if(flag MATCHES "^-I(.*)$")
    set(folder "${CMAKE_MATCH_1}")
    if(folder MATCHES "include/kelvatri/?$")
      list(APPEND header_flags ${flag})
    else()
      list(APPEND header_flags -isystem ${folder})
    endif()
  elseif(flag MATCHES "^-std=")
    list(APPEND header_flags ${flag})
  endif()
endforeach()
run(c++ -fsyntax-only -Wall -Wextra -Werror ${header_flags} ${WORK}/headers.cpp)
