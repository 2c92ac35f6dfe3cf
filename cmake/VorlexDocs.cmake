# The `docs` target: the Doxygen reference of the public C headers (Debian package doxygen),
# not part of the default build. Any Doxygen warning (an undocumented function, type or
# macro) fails it.
find_program(DOXYGEN_EXECUTABLE doxygen)
set(VORLEX_DOCS_OUTPUT ${PROJECT_BINARY_DIR}/docs/api)
if(DOXYGEN_EXECUTABLE)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/Doxyfile.in ${PROJECT_BINARY_DIR}/Doxyfile @ONLY)
  add_custom_target(docs
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VORLEX_DOCS_OUTPUT}
    COMMAND ${DOXYGEN_EXECUTABLE} ${PROJECT_BINARY_DIR}/Doxyfile
    COMMAND ${CMAKE_COMMAND} -E echo "API reference: ${VORLEX_DOCS_OUTPUT}/html/index.html"
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    COMMENT "Doxygen over native/c_api/include"
    VERBATIM)
else()
  add_custom_target(docs
    COMMAND ${CMAKE_COMMAND} -E echo "doxygen is not installed (Debian package doxygen): no API reference"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
endif()
