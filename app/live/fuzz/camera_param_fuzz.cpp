// The device's "Camera.Param" answer as the live view reads it for the image flip; whatever
// it reads is written back as the request body and must read again to the same values, and
// the flip's write over the record as read carries no member the device did not send.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <QJsonDocument>
#include "LiveDeviceRecords.h"
#include "shell/ConfigWrite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The SDK hands the text zero-terminated: the text ends at the first zero.
    const QByteArray text(reinterpret_cast<const char*>(data), (qsizetype)strnlen(reinterpret_cast<const char*>(data), size));
    SDK_CameraParam p{};
    QJsonObject member;
    if (!LiveDeviceRecords::parseCameraParam(text, &p, &member)) return 0;
    p.PictureFlip = p.PictureFlip == 0 ? 1 : 0;
    const configwrite::Write w = configwrite::over(member, QStringLiteral("Camera.Param"), LiveDeviceRecords::cameraParamJson(p));
    if (w.kind == configwrite::Write::Send) {
        const QJsonObject sent = QJsonDocument::fromJson(w.text).object();
        for (auto it = sent.begin(); it != sent.end(); ++it)
            if (!member.contains(it.key())) std::abort();
        if (sent.size() != member.size()) std::abort();
    }
    QByteArray body = LiveDeviceRecords::cameraParamJson(p);
    body.prepend("{\"Name\":\"Camera.Param\",\"Camera.Param\":");
    body.append("}");
    SDK_CameraParam q{};
    if (!LiveDeviceRecords::parseCameraParam(body, &q)) std::abort();
    p.Day_nfLevel = 0;  // never exchanged
    if (std::memcmp(&p, &q, sizeof p) != 0) std::abort();
    return 0;
}
