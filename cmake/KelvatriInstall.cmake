# Installation: the static libraries, the public headers (kept in their source
# folders, below include/kelvatri), the resource bundle, a CMake package with
# the imported target kelvatri::kelvatri and a pkg-config file.
include(CMakePackageConfigHelpers)

set(KELVATRI_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/kelvatri)
set(KELVATRI_INSTALL_BUNDLEDIR ${CMAKE_INSTALL_DATADIR}/kelvatri/Ombrelith.bundle)

# The imported target asks for C++20 itself: an application that sets no
# standard still compiles the headers as they are written.
target_compile_features(kelvatri INTERFACE cxx_std_20)
install(TARGETS kelvatri EXPORT kelvatriTargets)
install(EXPORT kelvatriTargets NAMESPACE kelvatri:: DESTINATION ${KELVATRI_INSTALL_CMAKEDIR})

foreach(folder IN LISTS KELVATRI_FOLDERS)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${folder}/CMakeLists.txt)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/${folder}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kelvatri/${folder}
            FILES_MATCHING PATTERN "*.h")
  endif()
endforeach()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/ DESTINATION ${KELVATRI_INSTALL_BUNDLEDIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/kelvatriConfig.cmake.in
  ${PROJECT_BINARY_DIR}/kelvatriConfig.cmake
  INSTALL_DESTINATION ${KELVATRI_INSTALL_CMAKEDIR}
  PATH_VARS KELVATRI_INSTALL_BUNDLEDIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kelvatriConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kelvatriConfig.cmake ${PROJECT_BINARY_DIR}/kelvatriConfigVersion.cmake
  DESTINATION ${KELVATRI_INSTALL_CMAKEDIR})

# pkg-config: the libraries from the highest layer down, so that a static
# link resolves each against the layers below it.
set(KELVATRI_PC_LIBS "")
foreach(target IN LISTS KELVATRI_TARGETS)
  if(TARGET ${target})
    string(PREPEND KELVATRI_PC_LIBS "-lkelvatri_${target} ")
  endif()
endforeach()
file(RELATIVE_PATH KELVATRI_PC_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" KELVATRI_PC_PREFIX "${KELVATRI_PC_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/kelvatri.pc.in ${PROJECT_BINARY_DIR}/kelvatri.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kelvatri.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
