# Shared precompiled headers for the sanitizer builds (clang). Parsing gtest and Qt headers is
# most of the compile time of a test or screen file; each kind of target reuses one header
# compiled once, instead of parsing them again in every file.
#
# A precompiled header is reused only where the optimisation level and PIC/PIE agree (clang
# refuses the rest), so there is one donor per kind:
#   xs_pch_gtest     test executables without Qt (-O0, PIC)
#   xs_pch_qt_test   test executables with Qt (AUTOMOC on; -O0, PIC)
#   xs_pch_qt_lib    Qt libraries (AUTOMOC on; -O1, PIC)
# Targets are matched at the end of configuration (xs_finish_pch), so new folders take part
# without doing anything.
option(XS_PCH "Reuse shared precompiled headers (clang sanitizer builds)" ON)
# Unity builds of the SDK's libraries: a batch of files shares one parse of the headers (about
# a third less compile time). Libraries whose files define the same file-local names stay out.
option(XS_UNITY "Unity builds of the SDK's libraries (sanitizer builds)" ON)
set(XS_NO_UNITY_TARGETS zqaccount jxnat netsdk cloudsim vr tesk_mainjob)

set(XS_PCH_STD <string> <vector> <map> <memory> <functional> <mutex> <thread> <atomic> <chrono>)
set(XS_PCH_GTEST <gtest/gtest.h> <gmock/gmock.h>)
set(XS_PCH_QT <QObject> <QString> <QStringList> <QVariant> <QList> <QHash> <QTimer> <QWidget>
  <QLabel> <QPushButton> <QLineEdit> <QBoxLayout> <QPainter> <QPixmap> <QImage> <QColor>
  <QFont> <QEvent> <QMouseEvent> <QScrollArea> <QStackedWidget> <QAbstractListModel>
  <QListView> <QTableView> <QApplication> <QFile> <QDir> <QDateTime>)

function(xs_pch_enabled out)
  set(on OFF)
  if(XS_PCH AND CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (XS_SANITIZE STREQUAL "asan" OR XS_SANITIZE STREQUAL "tsan"))
    set(on ON)
  endif()
  set(${out} ${on} PARENT_SCOPE)
endfunction()

function(xs_pch_headers target)
  foreach(h IN LISTS ARGN)
    target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${h}>")
  endforeach()
  # Without the time stamp, ccache can reuse the header and the objects built with it.
  target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -fno-pch-timestamp>")
endfunction()

function(xs_pch_collect dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    xs_pch_collect(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(xs_finish_pch)
  xs_pch_enabled(on)
  if(NOT on)
    return()
  endif()
  set(donor_src ${PROJECT_SOURCE_DIR}/cmake/pch/pch_donor.cpp)
  add_executable(xs_pch_gtest EXCLUDE_FROM_ALL ${donor_src})
  target_link_libraries(xs_pch_gtest PRIVATE GTest::gtest GTest::gmock Threads::Threads)
  xs_test_code(xs_pch_gtest)
  xs_pch_headers(xs_pch_gtest ${XS_PCH_STD} ${XS_PCH_GTEST})
  set(have_qt OFF)
  # Qt's imported targets are visible only in the folders that looked for Qt.
  find_package(Qt6 QUIET COMPONENTS Core Gui Widgets)
  if(TARGET Qt6::Widgets)
    set(have_qt ON)
    add_executable(xs_pch_qt_test EXCLUDE_FROM_ALL ${donor_src})
    target_link_libraries(xs_pch_qt_test PRIVATE GTest::gtest GTest::gmock Qt6::Widgets Threads::Threads)
    xs_test_code(xs_pch_qt_test)
    xs_pch_headers(xs_pch_qt_test ${XS_PCH_STD} ${XS_PCH_GTEST} ${XS_PCH_QT})
    add_library(xs_pch_qt_lib STATIC EXCLUDE_FROM_ALL ${donor_src})
    target_link_libraries(xs_pch_qt_lib PRIVATE Qt6::Widgets)
    xs_pch_headers(xs_pch_qt_lib ${XS_PCH_STD} ${XS_PCH_QT})
  endif()
  xs_pch_collect(${PROJECT_SOURCE_DIR} targets)
  foreach(t IN LISTS targets)
    if(t MATCHES "^xs_pch_")
      continue()
    endif()
    get_target_property(type ${t} TYPE)
    get_target_property(kind ${t} XS_KIND)
    get_target_property(moc ${t} AUTOMOC)
    get_target_property(own ${t} PRECOMPILE_HEADERS)
    if(own)
      continue()
    endif()
    set(donor "")
    if(kind STREQUAL "test")
      if(moc AND have_qt)
        set(donor xs_pch_qt_test)
      else()
        set(donor xs_pch_gtest)
      endif()
    elseif(moc AND have_qt AND (type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY"))
      set(donor xs_pch_qt_lib)
    endif()
    if(donor)
      set_target_properties(${t} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${donor})
    endif()
    get_target_property(dir ${t} SOURCE_DIR)
    if(XS_UNITY AND NOT moc AND NOT kind STREQUAL "test" AND type STREQUAL "STATIC_LIBRARY"
       AND NOT dir MATCHES "/app/" AND NOT t IN_LIST XS_NO_UNITY_TARGETS)
      set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    endif()
  endforeach()
endfunction()
