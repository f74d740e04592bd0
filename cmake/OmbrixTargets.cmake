# Small wrappers so that every folder declares its target the same way.
#
# ombrix_add_library(NAME)
#   A static internal library built from every .cpp/.h/.ui/.qrc in the calling folder (not below it).
#   Tests and the shipped module link these libraries.
function(ombrix_add_library name)
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.ui
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  list(FILTER _src EXCLUDE REGEX "\\.h$")
  if(NOT _src)
    # A folder whose code is still to be written yields an empty library, so dependants link as usual.
    set(_empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${_empty} "")
    set(_src ${_empty})
  endif()
  file(GLOB _hdr CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${_src} ${_hdr})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# ombrix_add_test(NAME [LIBS targets...] [QT modules...] [LABELS labels...])
#   One GoogleTest program from every .cpp in the calling folder. A program links only what it declares:
#   LIBS are the project's libraries it tests, QT the Qt modules its own code uses (Core, Widgets, Test,
#   ...). A program that declares no QT and whose libraries need no Qt builds where Qt is missing (the
#   Windows cross-build of the window and platform layers).
function(ombrix_add_test name)
  cmake_parse_arguments(T "" "" "LIBS;QT;LABELS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src})
  list(TRANSFORM T_QT PREPEND Qt6::)
  target_link_libraries(${name} PRIVATE ${T_LIBS} ${T_QT} GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
      OMBRIX_BIN_DIR="${OMBRIX_BIN_DIR}"
      OMBRIX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      OMBRIX_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
  if(T_QT)
    # Qt's texts print as text in every failure (tests/support/qtprinters.h).
    target_compile_options(${name} PRIVATE -include ${PROJECT_SOURCE_DIR}/tests/support/qtprinters.h)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;OMBRIX_BIN_DIR=${OMBRIX_BIN_DIR}"
      LABELS "${T_LABELS}" TIMEOUT 900)
endfunction()
