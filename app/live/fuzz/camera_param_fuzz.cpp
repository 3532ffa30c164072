// The device's "Camera.Param" answer as the live view reads it for the image flip; whatever
// it reads is written back as the request body and must read again to the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "LiveDeviceRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The SDK hands the text zero-terminated: the text ends at the first zero.
    const QByteArray text(reinterpret_cast<const char*>(data), (qsizetype)strnlen(reinterpret_cast<const char*>(data), size));
    SDK_CameraParam p{};
    if (!LiveDeviceRecords::parseCameraParam(text, &p)) return 0;
    QByteArray body = LiveDeviceRecords::cameraParamJson(p);
    body.prepend("{\"Name\":\"Camera.Param\",\"Camera.Param\":");
    body.append("}");
    SDK_CameraParam q{};
    if (!LiveDeviceRecords::parseCameraParam(body, &q)) std::abort();
    p.Day_nfLevel = 0;  // never exchanged
    if (std::memcmp(&p, &q, sizeof p) != 0) std::abort();
    return 0;
}
