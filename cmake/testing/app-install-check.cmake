# Run by the test app_install (cmake -P): install the build into a fresh folder and check what
# the application needs is there and that the installed program loads.
#   -DBUILD=build folder -DPREFIX=folder to install into (emptied first)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed:\n${out}${err}")
endif()
foreach(f bin/tesk_app share/tesk/shell-resources/errorPList.plist share/tesk/shell-resources/lang)
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
# --help loads every shared library the program needs and ends without a display.
execute_process(COMMAND ${PREFIX}/bin/tesk_app --help
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "--walk")
  message(FATAL_ERROR "the installed program did not start (${rc}):\n${out}${err}")
endif()
message(STATUS "installed and started: ${PREFIX}/bin/tesk_app")
file(REMOVE_RECURSE ${PREFIX})
