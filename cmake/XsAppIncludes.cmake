# The application's screens reach the SDK through its public headers alone. This check runs at
# the end of configuration: every library and program under app/ (its tests, fuzz targets and
# the C API's test double aside) may see only these folders of the SDK, so an include of any
# other SDK header fails to compile instead of slipping in through a linked library.
#
# The public headers include only each other: TeskSDK/include (the C API, its records and the
# result bridge), ZQAccountAPI/public (the alarm-push and start-up entry points), the fisheye
# and VR libraries the video views draw with, sdk/base/public (the configuration screens'
# field records) and sdk/devvalue/include (the readers of device values, which the SDK shares).
# The build test app_internal_include_fails proves the cut.
set(XS_APP_SDK_FOLDERS
  TeskSDK/include ZQAccountAPI/public fisheye/include vr/include sdk/base/public
  sdk/devvalue/include)
# Not of the SDK: the header-only helpers the tests and the application's walk share (the raised
# deadline of every wait).
list(APPEND XS_APP_SDK_FOLDERS cmake/testing)

# xs_link_closure(out libs... [WITH_LINK_ONLY] [PRIVATE_TOO]): the targets libs name and, through
# their interfaces, link; WITH_LINK_ONLY follows $<LINK_ONLY:...> entries too, PRIVATE_TOO also
# what each library links privately (what a program loads at run time). Aliases resolved.
function(xs_link_closure out)
  cmake_parse_arguments(A "WITH_LINK_ONLY;PRIVATE_TOO" "" "" ${ARGN})
  set(todo ${A_UNPARSED_ARGUMENTS})
  set(seen "")
  set(found "")
  while(todo)
    list(POP_FRONT todo lib)
    if(lib MATCHES "^\\$<LINK_ONLY:(.*)>$")
      if(NOT A_WITH_LINK_ONLY)
        continue()
      endif()
      set(lib ${CMAKE_MATCH_1})
    endif()
    string(REGEX REPLACE "^\\$<BUILD_INTERFACE:(.*)>$" "\\1" lib "${lib}")
    if(NOT TARGET "${lib}" OR lib IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${lib})
    get_target_property(real ${lib} ALIASED_TARGET)
    if(real)
      set(lib ${real})
    endif()
    list(APPEND found ${lib})
    set(props INTERFACE_LINK_LIBRARIES)
    get_target_property(type ${lib} TYPE)
    get_target_property(imported ${lib} IMPORTED)
    if(A_PRIVATE_TOO AND NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT imported)
      list(APPEND props LINK_LIBRARIES)
    endif()
    foreach(prop IN LISTS props)
      get_target_property(next ${lib} ${prop})
      if(next)
        list(APPEND todo ${next})
      endif()
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# xs_app_bad_dirs(dirs out): the folders of this checkout outside app/ and the build tree that
# are not public SDK folders.
function(xs_app_bad_dirs dirs out)
  set(bad "")
  foreach(d IN LISTS dirs)
    string(REGEX REPLACE "^\\$<BUILD_INTERFACE:(.*)>$" "\\1" d "${d}")
    if(d MATCHES "\\$<" OR NOT IS_ABSOLUTE "${d}")
      continue()
    endif()
    cmake_path(NORMAL_PATH d)
    string(REGEX REPLACE "/$" "" d "${d}")
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${d}" NORMALIZE inside)
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${d}" NORMALIZE built)
    cmake_path(IS_PREFIX XS_APP_DIR "${d}" NORMALIZE own)
    if(NOT inside OR built OR own)
      continue()
    endif()
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${d})
    if(NOT rel IN_LIST XS_APP_SDK_FOLDERS)
      list(APPEND bad ${rel})
    endif()
  endforeach()
  set(${out} ${bad} PARENT_SCOPE)
endfunction()

# xs_finish_capi_choice(): every program that links the SDK's entry points (teskapi), directly
# or through a library, names it as its C API (XS_CAPI), so that teskapi_headers puts it after
# the libraries that call it: a static link resolves their calls whatever order the program
# lists its libraries in. Programs on the recording double link its objects, which need no order.
function(xs_finish_capi_choice)
  if(NOT TARGET teskapi)
    return()
  endif()
  xs_project_targets(targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
      continue()
    endif()
    get_target_property(linked ${t} LINK_LIBRARIES)
    if(NOT linked)
      continue()
    endif()
    xs_link_closure(reach ${linked} WITH_LINK_ONLY PRIVATE_TOO)
    if(teskapi IN_LIST reach)
      set_target_properties(${t} PROPERTIES XS_CAPI teskapi)
    endif()
  endforeach()
endfunction()

function(xs_check_app_includes)
  set(XS_APP_DIR ${PROJECT_SOURCE_DIR}/app)
  if(NOT IS_DIRECTORY ${XS_APP_DIR})
    return()
  endif()
  set(targets "")
  foreach(dir IN LISTS XS_FOLDERS)
    if(NOT dir MATCHES "^app/" OR dir STREQUAL "app/testing" OR NOT EXISTS ${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      continue()
    endif()
    xs_collect_targets(${PROJECT_SOURCE_DIR}/${dir} more SKIP tests fuzz)
    list(APPEND targets ${more})
  endforeach()

  set(problems "")
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "LIBRARY|EXECUTABLE")
      continue()
    endif()
    # The target's own folders, then the interface folders of everything it links.
    get_target_property(dirs ${t} INCLUDE_DIRECTORIES)
    if(NOT dirs)
      set(dirs "")
    endif()
    get_target_property(linked ${t} LINK_LIBRARIES)
    if(NOT linked)
      set(linked "")
    endif()
    # Link-only entries give no include folders.
    xs_link_closure(libs ${linked})
    foreach(lib IN LISTS libs)
      get_target_property(more ${lib} INTERFACE_INCLUDE_DIRECTORIES)
      if(more)
        list(APPEND dirs ${more})
      endif()
    endforeach()
    xs_app_bad_dirs("${dirs}" bad)
    if(bad)
      list(REMOVE_DUPLICATES bad)
      string(REPLACE ";" ", " bad "${bad}")
      list(APPEND problems "  ${t}: ${bad}")
    endif()
  endforeach()
  if(problems)
    string(REPLACE ";" "\n" problems "${problems}")
    message(FATAL_ERROR "Application targets see SDK-internal headers (the screens may include "
      "only the public C API headers):\n${problems}")
  endif()

  # The shell's libraries stack one way: core <- UI kit <- SDK bridge <- the shell's screens
  # (appshell). A library that linked one above it would see that one's headers.
  set(layers appshell_core appshell_uikit appshell_bridge appshell)
  set(below "")
  foreach(lib IN LISTS layers)
    if(NOT TARGET ${lib})
      continue()
    endif()
    get_target_property(linked ${lib} LINK_LIBRARIES)
    if(linked)
      xs_link_closure(reach ${linked})
      foreach(other IN LISTS layers)
        if(NOT other IN_LIST below AND NOT other STREQUAL lib AND other IN_LIST reach)
          list(APPEND problems "  ${lib} links ${other}, a library above it")
        endif()
      endforeach()
    endif()
    list(APPEND below ${lib})
  endforeach()
  if(problems)
    string(REPLACE ";" "\n" problems "${problems}")
    message(FATAL_ERROR "The shell's libraries must depend downwards only:\n${problems}")
  endif()

  # The same proved by compiling: with the include path of an application target the public
  # headers compile and SDK-internal ones are not found; a shell library does not find the
  # headers of the libraries above it either.
  set(missing_appshell_core "shell/GUI.h|shell/TableView.h|shell/TeskMsgListener.h|shell/LeftViewController.h")
  set(missing_appshell_uikit "shell/TeskMsgListener.h|shell/SdkAdapter.h|shell/LeftViewController.h")
  set(missing_appshell_bridge "shell/LeftViewController.h|shell/ScreenRegistry.h")
  foreach(t IN ITEMS appconfig tesk_app appshell_core appshell_uikit appshell_bridge)
    if(TARGET ${t})
      add_test(NAME app_internal_include_fails_${t}
        COMMAND ${CMAKE_COMMAND} -DCXX=${CMAKE_CXX_COMPILER} -DTARGET=${t}
          "-DINCLUDES=$<JOIN:$<TARGET_PROPERTY:${t},INCLUDE_DIRECTORIES>,|>"
          "-DMISSING=${missing_${t}}"
          -DWORK=${PROJECT_BINARY_DIR}/app-include-check
          -P ${PROJECT_SOURCE_DIR}/cmake/testing/app-include-check.cmake)
      set_tests_properties(app_internal_include_fails_${t} PROPERTIES LABELS unit)
    endif()
  endforeach()
  # No screen names an SDK message by its bare number (TeskSDK/TeskMessages.h names them); the
  # numbers still there are listed, per file, in app/message-numbers.allowed, which only shrinks.
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_FOUND)
    add_test(NAME app_no_bare_message_numbers
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/testing/app_message_numbers.py
        ${XS_APP_DIR} ${XS_APP_DIR}/message-numbers.allowed)
    set_tests_properties(app_no_bare_message_numbers PROPERTIES LABELS unit)
    # No class in app/ has more than 60 methods; the bigger ones still there are listed in
    # app/class-sizes.allowed, which only shrinks. The counter checks itself on fixtures first.
    add_test(NAME app_class_sizes_counter
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/testing/app_class_sizes.py
        --self-test ${PROJECT_SOURCE_DIR}/cmake/testing/class-sizes-fixtures)
    add_test(NAME app_class_sizes
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/testing/app_class_sizes.py
        ${XS_APP_DIR} ${XS_APP_DIR}/class-sizes.allowed)
    set_tests_properties(app_class_sizes_counter app_class_sizes PROPERTIES LABELS unit)
  endif()
endfunction()
