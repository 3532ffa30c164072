# Qt's moc, run by AUTOMOC, through cmake/build-cache.py when the compiler cache is in use: a
# fresh clone then takes the outputs of an earlier one instead of running moc for every class
# again (about a second each).
function(xs_finish_moc_cache)
  if(NOT XS_CCACHE OR NOT TARGET Qt6::moc)
    return()
  endif()
  get_target_property(moc Qt6::moc LOCATION)
  if(NOT moc)
    return()
  endif()
  set(wrapper ${PROJECT_BINARY_DIR}/moc-cached)
  # Written only when it changes: every AUTOMOC step depends on it, so a fresh time stamp would
  # run them all again at each configuration (the test command configures once per step).
  string(CONCAT content
    "#!/bin/sh\n# The system's interpreter (a per-user shim around it can cost more than moc saves).\n"
    "py=/usr/bin/python3; [ -x \"$py\" ] || py=python3\n"
    "exec \"$py\" -S \"${PROJECT_SOURCE_DIR}/cmake/build-cache.py\" moc \"${PROJECT_SOURCE_DIR}\" \"${PROJECT_BINARY_DIR}\" \"${moc}\" \"$@\"\n")
  file(CONFIGURE OUTPUT ${wrapper} CONTENT "${content}" @ONLY)
  file(CHMOD ${wrapper} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
  xs_collect_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(t IN LISTS targets)
    get_target_property(automoc ${t} AUTOMOC)
    if(automoc)
      set_target_properties(${t} PROPERTIES AUTOMOC_EXECUTABLE ${wrapper})
    endif()
  endforeach()
endfunction()
