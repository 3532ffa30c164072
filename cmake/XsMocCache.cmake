# Qt's moc, run by AUTOMOC, through cmake/build-cache.py when the compiler cache is in use: a
# fresh clone then takes the outputs of an earlier one instead of running moc for every class
# again (about a second each). Targets none of whose files declares a Qt class get no AUTOMOC.
function(xs_finish_moc_cache)
  set(wrapper "")
  if(XS_CCACHE AND TARGET Qt6::moc)
    get_target_property(moc Qt6::moc LOCATION)
  endif()
  if(moc)
    set(wrapper ${PROJECT_BINARY_DIR}/moc-cached)
    # Written only when it changes: every AUTOMOC step depends on it, so a fresh time stamp
    # would run them all again at each configuration (the test command configures per step).
    string(CONCAT content
      "#!/bin/sh\n# The system's interpreter (a per-user shim around it can cost more than moc saves).\n"
      "py=/usr/bin/python3; [ -x \"$py\" ] || py=python3\n"
      "exec \"$py\" -S \"${PROJECT_SOURCE_DIR}/cmake/build-cache.py\" moc \"${PROJECT_SOURCE_DIR}\" \"${PROJECT_BINARY_DIR}\" \"${moc}\" \"$@\"\n")
    file(CONFIGURE OUTPUT ${wrapper} CONTENT "${content}" @ONLY)
    file(CHMOD ${wrapper} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
      WORLD_READ WORLD_EXECUTE)
  endif()
  xs_collect_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(t IN LISTS targets)
    get_target_property(automoc ${t} AUTOMOC)
    if(NOT automoc)
      continue()
    endif()
    xs_needs_moc(${t} needed)
    if(NOT needed)
      set_target_properties(${t} PROPERTIES AUTOMOC OFF)
    elseif(wrapper)
      set_target_properties(${t} PROPERTIES AUTOMOC_EXECUTABLE ${wrapper})
    endif()
  endforeach()
endfunction()

# xs_needs_moc(target out): whether any file AUTOMOC would read for the target declares a Qt
# class or includes moc output. AUTOMOC is on for whole folders, and each target it is on for
# costs a step of its own in every build, most of them for tests that declare no class. A
# source that is not there yet (made by the build) counts as needing it.
function(xs_needs_moc target out)
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  set(files "")
  foreach(s IN LISTS sources)
    if(s MATCHES "^\\$<")
      set(${out} ON PARENT_SCOPE)
      return()
    endif()
    get_filename_component(s ${s} ABSOLUTE BASE_DIR ${dir})
    if(NOT EXISTS ${s})
      set(${out} ON PARENT_SCOPE)
      return()
    endif()
    list(APPEND files ${s})
    # AUTOMOC also reads the header beside each source that has its name.
    get_filename_component(base ${s} NAME_WLE)
    get_filename_component(sdir ${s} DIRECTORY)
    foreach(ext h hpp hh hxx)
      foreach(h ${sdir}/${base}.${ext} ${sdir}/${base}_p.${ext})
        if(EXISTS ${h})
          list(APPEND files ${h})
        endif()
      endforeach()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES files)
  foreach(f IN LISTS files)
    file(STRINGS ${f} hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_PLUGIN_METADATA|#[ \t]*include[ \t]*[\"<](moc_[^\">]*|[^\">]*\\.moc)[\">]" LIMIT_COUNT 1)
    if(hits)
      set(${out} ON PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} OFF PARENT_SCOPE)
endfunction()
