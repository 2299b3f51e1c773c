# Fails, and removes the DLL, unless its SECTION is shared: each process would have its
# own copy, and a hook mapped into other programs would report to no one.
#   cmake -DOBJDUMP=objdump -DDLL=file.dll -DSECTION=.name -P sharedsection.cmake
execute_process(COMMAND ${OBJDUMP} -h ${DLL} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
string(REPLACE "." "\\." name ${SECTION})
if(failed OR NOT headers MATCHES " ${name} [^\n]*\n[^\n]*SHARED")
  file(REMOVE ${DLL})
  message(FATAL_ERROR "${DLL}: section ${SECTION} is missing or not shared")
endif()
