#pragma once
#include <QImage>

class QWidget;

namespace ImageHelpers {

// Per-pixel colour filter over the picture's bytes, 4 per pixel (the fourth never changes):
// 1 grey, 2 tint, 3 invert, anything else a plain copy. A picture that does not hold 4 bytes
// per pixel is first converted to RGBA8888; otherwise the result keeps the source's format.
QImage grayscale(const QImage& image, int type);

// The darkening blur of the image-effects component: blur radius 20, saturation 1.8, then a
// tint of grey 0.11 at alpha 0.73.
QImage applyDarkEffect(const QImage& image);

// The view drawn at scale 1 into a picture of its size, darkened and blurred.
QImage convertViewToImage(QWidget* view);

} // namespace ImageHelpers
