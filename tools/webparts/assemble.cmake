# A served page document is the plain concatenation of the parts its folder's order.txt lists
# (web/mixer/order.txt -> mixer.js): one part a line, blank lines and lines opening with # left
# out. The page tests join them the same way (assemble.mjs beside this file).
#
# Included by CMakeLists.txt for tolva_page_parts(); run with -P to write one document:
#   cmake -DORDER=web/mixer/order.txt -DOUT=build/web/mixer.js -P tools/webparts/assemble.cmake

function(tolva_page_parts order out_var)
  get_filename_component(dir "${order}" DIRECTORY)
  file(STRINGS "${order}" lines)
  set(parts)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    if(NOT EXISTS "${dir}/${line}" OR line MATCHES "[/\\\\]")
      message(FATAL_ERROR "${order}: no part ${line} in ${dir}")
    endif()
    list(APPEND parts "${dir}/${line}")
  endforeach()
  if(NOT parts)
    message(FATAL_ERROR "${order} lists no parts")
  endif()
  set(${out_var} "${parts}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND ORDER AND OUT)
  tolva_page_parts("${ORDER}" parts)
  # Written beside and renamed, so a failed run never leaves half a document for the table.
  set(tmp "${OUT}.part")
  file(WRITE "${tmp}" "")
  foreach(part IN LISTS parts)
    file(READ "${part}" text)
    file(APPEND "${tmp}" "${text}")
  endforeach()
  file(RENAME "${tmp}" "${OUT}")
endif()
