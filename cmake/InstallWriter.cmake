# Installs the PDF writer for programs of others: the static libraries photoleaf-pdf and
# photoleaf-platform, the public headers under include/photoleaf, the CMake package
# "PhotoleafPDF" (imported target Photoleaf::pdf) and the pkg-config module "photoleaf-pdf".
include(CMakePackageConfigHelpers)

set(PHOTOLEAF_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/PhotoleafPDF)

install(TARGETS photoleaf_pdf photoleaf_platform EXPORT PhotoleafPDFTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT writer
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/pdf/include/ ${PROJECT_SOURCE_DIR}/platform/include/
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT writer)
install(EXPORT PhotoleafPDFTargets NAMESPACE Photoleaf:: DESTINATION ${PHOTOLEAF_CMAKE_DIR}
        COMPONENT writer)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/PhotoleafPDFConfig.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/PhotoleafPDFConfig.cmake
                              INSTALL_DESTINATION ${PHOTOLEAF_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/PhotoleafPDFConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/PhotoleafPDFConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/PhotoleafPDFConfigVersion.cmake
        DESTINATION ${PHOTOLEAF_CMAKE_DIR} COMPONENT writer)

# pkg-config: the libraries are static, so their own dependencies are listed for --static. The
# prefix is found from the .pc file's own place, so the package works wherever it is installed
# (cmake --install --prefix, DESTDIR, a copied tree) and not only at the configured prefix.
set(PHOTOLEAF_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${PHOTOLEAF_PC_DIR}")
  set(PHOTOLEAF_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH PHOTOLEAF_PC_UP /prefix/${PHOTOLEAF_PC_DIR} /prefix)
  string(REGEX REPLACE "/$" "" PHOTOLEAF_PC_UP "${PHOTOLEAF_PC_UP}")
  set(PHOTOLEAF_PC_PREFIX "\${pcfiledir}/${PHOTOLEAF_PC_UP}")
endif()
foreach(kind LIB INCLUDE)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}DIR}")
    set(PHOTOLEAF_PC_${kind}DIR "${CMAKE_INSTALL_${kind}DIR}")
  else()
    set(PHOTOLEAF_PC_${kind}DIR "\${prefix}/${CMAKE_INSTALL_${kind}DIR}")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/photoleaf-pdf.pc.in
               ${CMAKE_CURRENT_BINARY_DIR}/photoleaf-pdf.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/photoleaf-pdf.pc
        DESTINATION ${PHOTOLEAF_PC_DIR} COMPONENT writer)
