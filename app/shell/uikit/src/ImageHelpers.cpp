/*
 * Works on the pixels of images: grayscale applies one of three simple colour changes, and
 * applyDarkEffect makes a blurred, more saturated and darkened picture. convertViewToImage draws a
 * widget into an image and passes it through that effect. The loops step four bytes per pixel, so
 * images are brought to 32 bits first, and the caller's image stays unchanged.
 */
#include "shell/ImageHelpers.h"
#include <QApplication>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <vector>

namespace ImageHelpers {

namespace {

bool FourBytes(const QImage& img) { return img.depth() == 32; }

// One pass of a box blur of width d over a line of n pixels (4 channels), edges clamped.
void BoxLine(const uint8_t* src, uint8_t* dst, int n, int stride, int d) {
    const int r = d / 2;
    for (int c = 0; c < 4; c++) {
        int sum = 0;
        // Starts with the window around pixel 0, where places before the line repeat its first
        // pixel.
        for (int k = -r; k <= r; k++) sum += src[std::clamp(k, 0, n - 1) * stride + c];
        for (int i = 0; i < n; i++) {
            dst[i * stride + c] = (uint8_t)(sum / (2 * r + 1));
            // Slides the window by adding the pixel that enters and taking off the one that
            // leaves, so the cost doesn't grow with d. With r = 1, going from pixel 0 to 1 adds
            // pixel 2 and takes off pixel 0, which had been counted twice.
            sum += src[std::min(i + r + 1, n - 1) * stride + c] - src[std::max(i - r, 0) * stride + c];
        }
    }
}

void BoxBlur(QImage& img, int d) {
    const int w = img.width(), h = img.height();
    std::vector<uint8_t> line((size_t)std::max(w, h) * 4), out(line.size());
    for (int y = 0; y < h; y++) {
        uint8_t* row = img.scanLine(y);
        // BoxLine still reads pixels behind the one it writes, so it needs a copy of the row as
        // its source.
        std::copy(row, row + w * 4, line.begin());
        BoxLine(line.data(), row, w, 4, d);
    }
    for (int x = 0; x < w; x++) {
        for (int y = 0; y < h; y++) std::copy_n(img.scanLine(y) + x * 4, 4, line.begin() + y * 4);
        BoxLine(line.data(), out.data(), h, 4, d);
        for (int y = 0; y < h; y++) std::copy_n(out.begin() + y * 4, 4, img.scanLine(y) + x * 4);
    }
}

} // namespace

QImage grayscale(const QImage& image, int type) {
    QImage out = FourBytes(image) ? image.copy() : image.convertToFormat(QImage::Format_RGBA8888);
    if (out.isNull()) return out;
    const int w = out.width();
    for (int y = 0; y < out.height(); y++) {
        uint8_t* p = out.scanLine(y); // rows walked by bytes per row
        for (int x = 0; x < w; x++, p += 4) {
            switch (type) {
            case 1: {
                // The weights add up to 256, so the shift brings the sum back into a byte: three
                // times 255 gives 255 again.
                const uint8_t g = (uint8_t)((77 * p[0] + 28 * p[1] + 151 * p[2]) >> 8);
                p[0] = p[1] = p[2] = g;
                break;
            }
            case 2:
                p[1] = (uint8_t)(int)(0.7 * p[1]);
                p[2] = (uint8_t)(int)(0.4 * p[2]);
                break;
            case 3:
                // Inverting the bits equals 255 minus the value, so 200 becomes 55. The fourth
                // byte is left alone.
                p[0] = (uint8_t)~p[0];
                p[1] = (uint8_t)~p[1];
                p[2] = (uint8_t)~p[2];
                break;
            default:
                break;
            }
        }
    }
    return out;
}

QImage applyDarkEffect(const QImage& image) {
    if (image.isNull() || image.width() < 1 || image.height() < 1) return QImage();
    // Averaging premultiplied colours weighs them by alpha, so transparent pixels don't bleed into
    // their neighbours.
    QImage img = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Three box passes of this width come close to a Gaussian of the given radius.
    const double radius = 20;
    int d = (int)std::floor(radius * 3.0 * std::sqrt(2 * M_PI) / 4 + 0.5);
    // An odd width has a middle pixel: radius 20 gives 38 here, which is raised to 39, or 19
    // pixels on each side.
    if (d % 2 == 0) d++;
    for (int i = 0; i < 3; i++) BoxBlur(img, d);
    const double s = 1.8; // saturation, with the luma weights of the component
    for (int y = 0; y < img.height(); y++) {
        QRgb* px = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); x++) {
            const double r = qRed(px[x]), g = qGreen(px[x]), b = qBlue(px[x]);
            const double l = 0.2126 * r + 0.7152 * g + 0.0722 * b;
            // Moves a channel away from the luma: with l = 100, 150 becomes 100 + 50 * 1.8 = 190.
            // The upper limit is alpha, since a premultiplied channel may not exceed it.
            auto f = [&](double v) { return std::clamp(l + (v - l) * s, 0.0, (double)qAlpha(px[x])); };
            px[x] = qRgba((int)f(r), (int)f(g), (int)f(b), qAlpha(px[x]));
        }
    }
    QPainter p(&img);
    // At 0.73 opacity the near-black layer leaves 27 percent of the blurred picture showing.
    p.fillRect(img.rect(), QColor::fromRgbF(0.11f, 0.11f, 0.11f, 0.73f));
    p.end();
    return img;
}

QImage convertViewToImage(QWidget* view) {
    if (!view) return QImage();
    QApplication::processEvents(); // pending screen updates first
    QImage shot(view->size(), QImage::Format_ARGB32_Premultiplied);
    // The image has the widget's logical size, so a ratio of 1 makes one image pixel stand for one
    // widget pixel.
    shot.setDevicePixelRatio(1);
    shot.fill(Qt::transparent);
    view->render(&shot);
    return applyDarkEffect(shot);
}

} // namespace ImageHelpers
