# Preprocesses a file that includes one header, with a layer's include roots,
# for each header the layer must reach and each it must not (the latter must
# fail because that header is not found, not for some other reason).
#
#   cmake -DCOMPILER=c++ -DINCLUDES=dir|dir -DREACHES=h|h -DDOES_NOT_REACH=h|h
#         -DWORK_DIR=dir -P check_includes.cmake
string(REPLACE "|" ";" include_dirs "${INCLUDES}")
string(REPLACE "|" ";" reaches "${REACHES}")
string(REPLACE "|" ";" does_not_reach "${DOES_NOT_REACH}")
set(flags "")
foreach(dir IN LISTS include_dirs)
  list(APPEND flags "-I${dir}")
endforeach()
file(MAKE_DIRECTORY "${WORK_DIR}")

set(failures "")
function(preprocess header result error)
  file(WRITE "${WORK_DIR}/probe.cpp" "#include \"${header}\"\n")
  execute_process(
    COMMAND "${COMPILER}" -std=c++20 -E ${flags} "${WORK_DIR}/probe.cpp" -o "${WORK_DIR}/probe.i"
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  set(${result} "${rc}" PARENT_SCOPE)
  set(${error} "${err}" PARENT_SCOPE)
endfunction()

foreach(header IN LISTS reaches)
  preprocess("${header}" rc err)
  if(NOT rc EQUAL 0)
    string(APPEND failures "should include \"${header}\" but cannot:\n${err}\n")
  endif()
endforeach()
foreach(header IN LISTS does_not_reach)
  preprocess("${header}" rc err)
  string(REPLACE "." "\\." pattern "${header}")
  if(rc EQUAL 0)
    string(APPEND failures "can include \"${header}\", which this layer must not see\n")
  elseif(NOT err MATCHES "${pattern}")
    string(APPEND failures "\"${header}\" failed for another reason than not being found:\n${err}\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "include roots ${INCLUDES}:\n${failures}")
endif()
list(LENGTH reaches reached)
list(LENGTH does_not_reach kept_out)
message(STATUS "${reached} headers reached, ${kept_out} kept out")
