# Checks the layering of the tree from the sources' includes; run with
#   cmake -DOMBRIX_SOURCE_DIR=<top> -P cmake/CheckLayering.cmake
# and run by the build (target `layering_check`) before anything is compiled.
#
# Includes say where a header comes from: a header of the including file's own folder by its bare name,
# any other header of the tree by its path from the top ("teradata/encoders.h"), in quotes or in angle
# brackets. A bare name that is not in the including file's folder but names a header elsewhere in the
# tree is refused, so that every include's layer is seen from its text.
#
# Two rules on top of that:
#   1. Nothing under standins/ includes a header of the product. The layers below the product that the
#      stand-ins may use are platform/ (the operating-system layer), passwords/ (the stored-password
#      cipher that the host core shares with the product) and teradatanames/ (Teradata's own facts,
#      which the writer and the host's load maker both use).
#   2. Nothing of the product includes a header of standins/host (the host application): the product
#      talks to the host only through the host core, standins/ombrixcore.
# Every offending include is listed with its file and line, and the check fails.
cmake_minimum_required(VERSION 3.25)
if(NOT OMBRIX_SOURCE_DIR)
  message(FATAL_ERROR "CheckLayering: set OMBRIX_SOURCE_DIR")
endif()
set(top ${OMBRIX_SOURCE_DIR})
set(product_dirs plugin actionkit teradata teradata_ui scd widgets odbc inmod)
set(below_dirs platform passwords teradatanames)

file(GLOB_RECURSE all_headers RELATIVE ${top} ${top}/*.h)
list(FILTER all_headers EXCLUDE REGEX "^(build[^/]*|\\.git|\\.cache)/")

set(failures "")
file(GLOB_RECURSE sources RELATIVE ${top} ${top}/*.h ${top}/*.cpp ${top}/*.c)
list(FILTER sources EXCLUDE REGEX "^(build[^/]*|\\.git|\\.cache)/")
set(header_names "")
foreach(h ${all_headers})
  get_filename_component(h_name ${h} NAME)
  list(APPEND header_names ${h_name})
endforeach()
foreach(src ${sources})
  string(REGEX MATCH "^[^/]+" src_top "${src}")
  list(FIND product_dirs ${src_top} src_is_product)
  get_filename_component(src_dir ${src} DIRECTORY)
  file(STRINGS ${top}/${src} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  file(STRINGS ${top}/${src} all_lines)
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*" "\\1" inc "${line}")
    list(FIND all_lines "${line}" line_index)
    math(EXPR line_no "${line_index} + 1")
    if(src_dir AND EXISTS ${top}/${src_dir}/${inc} AND NOT IS_DIRECTORY ${top}/${src_dir}/${inc})
      file(RELATIVE_PATH found ${top} ${top}/${src_dir}/${inc})
    elseif(inc MATCHES "/" AND EXISTS ${top}/${inc} AND NOT IS_DIRECTORY ${top}/${inc})
      set(found ${inc})
    else()
      if(NOT inc MATCHES "/")
        list(FIND header_names ${inc} named_index)
        if(NOT named_index EQUAL -1)
          list(GET all_headers ${named_index} elsewhere)
          string(APPEND failures "  ${src}:${line_no}: include \"${inc}\" by its folder: \"${elsewhere}\"\n")
        endif()
      endif()
      continue()
    endif()
    if(NOT src_top STREQUAL "standins" AND src_is_product EQUAL -1)
      continue()
    endif()
    string(REGEX MATCH "^[^/]+" inc_top "${found}")
    list(FIND product_dirs ${inc_top} inc_is_product)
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
