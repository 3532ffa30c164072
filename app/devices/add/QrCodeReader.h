#pragma once
#include <QImage>
#include <QString>
#include <QStringList>

// What the platform says about using the camera for video.
class ICameraPermission {
public:
    enum Status { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };
    virtual ~ICameraPermission() {}
    virtual Status authorizationStatusForVideo() = 0;
};

// The desktop's answer: no video device -> not determined (pictures can still be read), a
// video device this user may not open -> denied, else authorised.
class LinuxCameraPermission : public ICameraPermission {
public:
    Status authorizationStatusForVideo() override;
};

ICameraPermission* CameraPermission();
// Null restores the desktop provider; the caller keeps ownership.
void SetCameraPermission(ICameraPermission* p);

// Finds the codes in a picture with libzbar. Interleaved 2 of 5 is off (it reads noise in
// printed serial labels as codes); every other symbology zbar knows is on.
class QrCodeDecoder {
public:
    static constexpr int kMaxSide = 4096;  // larger pictures are refused, not scaled
    bool i25Enabled = false;

    // The texts of the symbols found, in zbar's order; empty when none or on bad input.
    QStringList decode(const QImage& image) const;
    // Reads the picture file first (size checked before it is decoded).
    QStringList decodeFile(const QString& path) const;
    // The same for picture bytes (a file's content).
    QStringList decodeData(const QByteArray& bytes) const;
};
