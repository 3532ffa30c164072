# Install rules of the application: `cmake --install BUILD --prefix DIR` gives DIR/bin/tesk_app,
# the project's shared libraries it loads (builds with BUILD_SHARED_LIBS, found through the
# program's run path $ORIGIN/../lib). The shell's resource files are compiled into its core
# library (Qt resources), so nothing else is installed and nothing is read from the source tree.
include(GNUInstallDirs)

function(xs_install_app)
  if(NOT TARGET tesk_app)
    return()
  endif()
  # The project's shared libraries the program loads (builds with BUILD_SHARED_LIBS).
  get_target_property(linked tesk_app LINK_LIBRARIES)
  xs_link_closure(closure ${linked} WITH_LINK_ONLY PRIVATE_TOO)
  set(libs "")
  foreach(t IN LISTS closure)
    get_target_property(type ${t} TYPE)
    get_target_property(imported ${t} IMPORTED)
    if(type STREQUAL "SHARED_LIBRARY" AND NOT imported)
      list(APPEND libs ${t})
    endif()
  endforeach()
  set(rpath "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  set_target_properties(tesk_app ${libs} PROPERTIES INSTALL_RPATH "${rpath}")
  install(TARGETS tesk_app ${libs}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  # The rules work: installed into a fresh folder, the program starts from there, finds its
  # libraries, holds no path of the source tree's resources, and ends.
  add_test(NAME app_install
    COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR} -DPREFIX=${PROJECT_BINARY_DIR}/install-test
      -DSOURCE=${PROJECT_SOURCE_DIR}
      -P ${PROJECT_SOURCE_DIR}/cmake/testing/app-install-check.cmake)
  set_tests_properties(app_install PROPERTIES LABELS unit RUN_SERIAL TRUE)
endfunction()
