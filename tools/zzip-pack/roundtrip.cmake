# Packs three files with zzip-pack (one renamed, one empty, one binary), reads
# the archive back through the reader (-l, -x) and compares every entry.
#   cmake -DTOOL=<zzip-pack> -DWORK=<scratch dir> -P roundtrip.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/in ${WORK}/out)
file(WRITE ${WORK}/in/model.json "{\"type\": 7, \"id\": \"model\"}\n")
file(WRITE ${WORK}/in/empty.bin "")
configure_file(${TOOL} ${WORK}/in/binary.bin COPYONLY)  # real binary data: every byte value, NULs

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "'${ARGN}' failed (${rc}): ${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run(${TOOL} -o ${WORK}/test.zzip TarvicModel=${WORK}/in/model.json ${WORK}/in/empty.bin ${WORK}/in/binary.bin)
run(${TOOL} -l ${WORK}/test.zzip)
foreach(name TarvicModel empty.bin binary.bin)
  if(NOT out MATCHES " ${name}\n")
    message(FATAL_ERROR "listing lacks ${name}:\n${out}")
  endif()
endforeach()
run(${TOOL} -x ${WORK}/test.zzip ${WORK}/out)
foreach(pair "TarvicModel;model.json" "empty.bin;empty.bin" "binary.bin;binary.bin")
  list(GET pair 0 entry)
  list(GET pair 1 source)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/out/${entry} ${WORK}/in/${source}
                  RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "entry ${entry} differs from ${source}")
  endif()
endforeach()

# A name given twice is refused, and nothing is written.
execute_process(COMMAND ${TOOL} -o ${WORK}/twice.zzip a=${WORK}/in/model.json a=${WORK}/in/binary.bin
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(rc EQUAL 0 OR EXISTS ${WORK}/twice.zzip)
  message(FATAL_ERROR "a repeated entry name was accepted")
endif()
message(STATUS "zzip-pack round trip: 3 entries identical")
