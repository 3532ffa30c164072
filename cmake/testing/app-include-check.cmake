# Run by the test app_internal_include_fails (cmake -P): with the include path an application
# target compiles with, the public C API headers compile and SDK-internal ones are not found.
#   -DCXX=compiler -DINCLUDES=dir|dir|... -DWORK=folder -DTARGET=name
#   [-DMISSING=header|header|...]: more headers that must not be found (a shell library's view
#   of the libraries above it)
string(REPLACE "|" ";" dirs "${INCLUDES}")
set(flags "")
foreach(d IN LISTS dirs)
  if(d)
    list(APPEND flags "-I${d}")
  endif()
endforeach()
file(MAKE_DIRECTORY ${WORK})

function(try_header header expect_ok)
  string(MAKE_C_IDENTIFIER "${header}" id)
  set(src ${WORK}/${TARGET}_${id}.cpp)
  file(WRITE ${src} "#include \"${header}\"\nint main() { return 0; }\n")
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only ${flags} ${src}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expect_ok AND NOT rc EQUAL 0)
    message(SEND_ERROR "${TARGET}: the public header ${header} does not compile:\n${err}")
  elseif(NOT expect_ok AND rc EQUAL 0)
    message(SEND_ERROR "${TARGET}: the SDK-internal header ${header} compiles in the application")
  elseif(NOT expect_ok AND NOT err MATCHES "file not found|No such file")
    message(SEND_ERROR "${TARGET}: ${header} failed for another reason than not being found:\n${err}")
  else()
    if(expect_ok)
      message(STATUS "${TARGET}: ${header} compiles")
    else()
      message(STATUS "${TARGET}: ${header} is not found")
    endif()
  endif()
endfunction()

foreach(h TeskSDK/TeskSDK.h TeskSDK/TeskMessages.h TeskSDK/TeskRecords.h TeskSDK/UIBridge.h
          TeskSDK/XMainLoop.h ZQAccountAPI/MCApi.h ZQAccountAPI/CMApi.h)
  try_header(${h} TRUE)
endforeach()
foreach(h base/XMSG.h base/XBasic.h device/DeviceDefs.h device/CDeviceV2.h device/DeviceRecords.h
          ZQAccountAPI/CMpsClientV2.h ZQAccountAPI/AlarmCenter.h media/CDecoder.h player/PlayerDefs.h)
  try_header(${h} FALSE)
endforeach()
string(REPLACE "|" ";" missing "${MISSING}")
foreach(h IN LISTS missing)
  try_header(${h} FALSE)
endforeach()
