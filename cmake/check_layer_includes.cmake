# Fails when a file of a layer folder includes a header of a folder that is
# not below it.  Run by the build (cmake -P) with RULES, the file that sets
# allowed_<layer> to the folders each layer may include, SOURCE_DIR, the
# src/ folder, and STAMP, the file touched when every include is in order.
include(${RULES})
set(faults)
foreach(layer ${layers})
  file(GLOB files ${SOURCE_DIR}/${layer}/*.cpp ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*/*.cpp
       ${SOURCE_DIR}/${layer}/*/*.h)
  foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*" "\\1" folder "${line}")
      if(NOT folder STREQUAL layer AND IS_DIRECTORY ${SOURCE_DIR}/${folder})
        list(FIND allowed_${layer} ${folder} found)
        if(found EQUAL -1)
          file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
          list(APPEND faults "src/${name}: ${line} (${layer}/ may include only: ${allowed_${layer}})")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Includes against the layer order:\n  ${text}")
endif()
file(TOUCH ${STAMP})
