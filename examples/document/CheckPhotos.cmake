# Runs document as a user would on rendered photos and checks what it prints
# (document_test_photos --check: kinds, corners within 3 % of the diagonal,
# zones read exactly, nothing on an empty table) and the images it writes;
# then a photo that cannot be read: exit status 1, the file named.
#   cmake -DDOCUMENT=<document> -DPHOTOS=<document_test_photos> -DDIR=<work folder> -P CheckPhotos.cmake

file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR}/out)
execute_process(COMMAND ${PHOTOS} ${DIR} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the photos were not written")
endif()

set(photos ${DIR}/td1.png ${DIR}/td3.png ${DIR}/td3-upside-down.png ${DIR}/td1-dark.png ${DIR}/empty.png)
execute_process(COMMAND ${DOCUMENT} --kind any --output ${DIR}/out ${photos}
                OUTPUT_FILE ${DIR}/report.txt ERROR_VARIABLE err RESULT_VARIABLE status)
file(READ ${DIR}/report.txt report)
message("${report}${err}")
if(NOT status EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "document exited with ${status} or wrote to standard error")
endif()
execute_process(COMMAND ${PHOTOS} --check ${DIR} ${DIR}/report.txt RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the report does not match the photos")
endif()
# Straightened documents: one per travel document found, none for the table.
foreach(name td1-travel td1-card td3-travel td3-upside-down-travel td1-dark-travel)
  if(NOT EXISTS ${DIR}/out/${name}.png)
    message(FATAL_ERROR "${name}.png was not written")
  endif()
endforeach()
file(GLOB empty_images ${DIR}/out/empty-*)
if(empty_images)
  message(FATAL_ERROR "images written for the empty table: ${empty_images}")
endif()

# Only travel documents: the card detector stays out of the report.
execute_process(COMMAND ${DOCUMENT} --kind travel ${DIR}/td3.png OUTPUT_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out MATCHES "travel document: TD3" OR out MATCHES "card:")
  message(FATAL_ERROR "--kind travel:\n${out}")
endif()

execute_process(COMMAND ${DOCUMENT} ${DIR}/td1.png ${DIR}/missing.png
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 1 OR NOT err MATCHES "missing.png: no such file" OR NOT out MATCHES "travel document: TD1")
  message(FATAL_ERROR "a missing photo: status ${status}\n${out}${err}")
endif()
