# Checks the layering of the tree from the sources' quoted includes; run with
#   cmake -DOMBRIX_SOURCE_DIR=<top> -P cmake/CheckLayering.cmake
# and run by the build (target `layering_check`) before anything is compiled.
#
# Two rules:
#   1. Nothing under standins/ includes a header of the product. The layers below the product that the
#      stand-ins may use are platform/ (the operating-system layer), passwords/ (the stored-password
#      cipher that the host core shares with the product) and teradatanames/ (Teradata's reserved words,
#      which the writer and the host's load maker both check).
#   2. Nothing of the product includes a header of standins/host (the host application): the product
#      talks to the host only through the host core, standins/ombrixcore.
# A header is found by its file name among the tree's headers; the including file's own folder wins.
# Every offending include is listed with its file and line, and the check fails.
cmake_minimum_required(VERSION 3.25)
if(NOT OMBRIX_SOURCE_DIR)
  message(FATAL_ERROR "CheckLayering: set OMBRIX_SOURCE_DIR")
endif()
set(top ${OMBRIX_SOURCE_DIR})
set(product_dirs plugin teradata teradata_ui scd widgets odbc inmod)
set(below_dirs platform passwords teradatanames)

file(GLOB_RECURSE all_headers RELATIVE ${top} ${top}/*.h)
list(FILTER all_headers EXCLUDE REGEX "^(build[^/]*|tests|bench|\\.git)/")

function(_owner_of rel out)  # the top-level layer a path belongs to
  string(REGEX MATCH "^[^/]+" first "${rel}")
  if(first STREQUAL "standins")
    string(REGEX MATCH "^standins/[^/]+" first "${rel}")
  endif()
  set(${out} ${first} PARENT_SCOPE)
endfunction()

set(failures "")
file(GLOB_RECURSE sources RELATIVE ${top} ${top}/*.h ${top}/*.cpp ${top}/*.c)
list(FILTER sources EXCLUDE REGEX "^(build[^/]*|tests|bench|\\.git)/")
foreach(src ${sources})
  _owner_of(${src} src_layer)
  string(REGEX MATCH "^[^/]+" src_top "${src}")
  list(FIND product_dirs ${src_top} src_is_product)
  if(NOT src_top STREQUAL "standins" AND src_is_product EQUAL -1)
    continue()
  endif()
  get_filename_component(src_dir ${src} DIRECTORY)
  file(STRINGS ${top}/${src} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  file(STRINGS ${top}/${src} all_lines)
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" inc "${line}")
    get_filename_component(inc_name ${inc} NAME)
    if(EXISTS ${top}/${src_dir}/${inc})
      set(found ${src_dir}/${inc})
    else()
      set(found "")
      foreach(h ${all_headers})
        get_filename_component(h_name ${h} NAME)
        if(h_name STREQUAL inc_name)
          set(found ${h})
          break()
        endif()
      endforeach()
    endif()
    if(NOT found)
      continue()
    endif()
    string(REGEX MATCH "^[^/]+" inc_top "${found}")
    list(FIND product_dirs ${inc_top} inc_is_product)
    list(FIND all_lines "${line}" line_index)
    math(EXPR line_no "${line_index} + 1")
    if(src_top STREQUAL "standins" AND NOT inc_is_product EQUAL -1)
      string(APPEND failures "  ${src}:${line_no}: the stand-in includes the product's ${found}\n")
    elseif(NOT src_is_product EQUAL -1 AND found MATCHES "^standins/host/")
      string(APPEND failures "  ${src}:${line_no}: the product includes the host application's ${found}\n")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "Layering broken:\n${failures}"
          "The stand-ins build on platform/, passwords/ and teradatanames/ only; the product reaches the host through "
          "standins/ombrixcore only.")
endif()
