/*
 * Answers whether the camera may be used and finds codes in pictures with zbar. Files and byte
 * arrays both go through DecodeReader(), which checks the size before loading the pixels and then
 * calls decode().
 */
#include "add/QrCodeReader.h"
#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QFile>
#include <cstring>
#include <unistd.h>
#include <zbar.h>

using namespace zbar;  // the C API sits in this namespace when included from C++

ICameraPermission::Status LinuxCameraPermission::authorizationStatusForVideo() {
    // Device nodes are listed only with QDir::System. One node that opens for reading and writing
    // is enough for Authorized.
    const QStringList devices = QDir(QStringLiteral("/dev")).entryList({QStringLiteral("video*")}, QDir::System);
    if (devices.isEmpty()) return NotDetermined;
    for (const QString& d : devices)
        if (::access(QFile::encodeName(QStringLiteral("/dev/") + d).constData(), R_OK | W_OK) == 0) return Authorized;
    return Denied;
}

namespace {
// Not owned: it must be reset before the object it points to is destroyed.
ICameraPermission* g_permission = nullptr;

QStringList DecodeReader(const QrCodeDecoder& dec, QImageReader& reader) {
    const QSize size = reader.size();
    // The size is asked for before the pixels are read. A picture whose format cannot report its
    // size is refused as well.
    if (!size.isValid() || size.width() > QrCodeDecoder::kMaxSide || size.height() > QrCodeDecoder::kMaxSide)
        return {};
    QImage img;
    if (!reader.read(&img)) return {};
    return dec.decode(img);
}
} // namespace

ICameraPermission* CameraPermission() {
    static LinuxCameraPermission desktop;
    return g_permission ? g_permission : &desktop;
}

void SetCameraPermission(ICameraPermission* p) { g_permission = p; }

QStringList QrCodeDecoder::decode(const QImage& image) const {
    QStringList out;
    if (image.isNull() || image.width() > kMaxSide || image.height() > kMaxSide) return out;
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const int w = gray.width(), h = gray.height();
    // zbar wants the rows packed; QImage pads them to 4 bytes.
    QByteArray packed((qsizetype)w * h, 0);
    for (int y = 0; y < h; ++y) std::memcpy(packed.data() + (qsizetype)y * w, gray.constScanLine(y), (size_t)w);

    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    // ZBAR_NONE addresses all symbologies, so the Interleaved 2 of 5 setting must follow it or
    // would be overwritten.
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 1);
    zbar_image_scanner_set_config(scanner, ZBAR_I25, ZBAR_CFG_ENABLE, i25Enabled ? 1 : 0);
    zbar_image_t* zimg = zbar_image_create();
    zbar_image_set_format(zimg, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(zimg, (unsigned)w, (unsigned)h);
    // With no cleanup handler zbar does not free the data, so packed must outlive zimg.
    zbar_image_set_data(zimg, packed.constData(), (unsigned long)packed.size(), nullptr);
    if (zbar_scan_image(scanner, zimg) > 0) {
        for (const zbar_symbol_t* s = zbar_image_first_symbol(zimg); s; s = zbar_symbol_next(s)) {
            const char* data = zbar_symbol_get_data(s);
            const unsigned len = zbar_symbol_get_data_length(s);
            // Copied out here, since the symbol's data goes away with the image.
            out.append(QString::fromUtf8(data, (qsizetype)len));
        }
    }
    zbar_image_destroy(zimg);
    zbar_image_scanner_destroy(scanner);
    return out;
}

QStringList QrCodeDecoder::decodeFile(const QString& path) const {
    QImageReader reader(path);
    return DecodeReader(*this, reader);
}

QStringList QrCodeDecoder::decodeData(const QByteArray& bytes) const {
    // QBuffer needs a non-const array; the copy is declared first so that it outlives the buffer
    // and the reader.
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    return DecodeReader(*this, reader);
}
