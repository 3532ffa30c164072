# Run by the test app_install (cmake -P): install the build into a fresh folder and check what
# the application needs is there and that the installed program loads.
#   -DBUILD=build folder -DPREFIX=folder to install into (emptied first) -DSOURCE=source tree
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed:\n${out}${err}")
endif()
if(NOT EXISTS ${PREFIX}/bin/tesk_app)
  message(FATAL_ERROR "not installed: bin/tesk_app")
endif()
# The resources are compiled in: no installed file names the source tree's resource folder.
file(GLOB_RECURSE installed LIST_DIRECTORIES false ${PREFIX}/*)
foreach(f IN LISTS installed)
  file(STRINGS ${f} hits REGEX "${SOURCE}/app/shell/resources" LIMIT_COUNT 1)
  if(hits)
    message(FATAL_ERROR "${f} reads the source tree's resources: ${hits}")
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
