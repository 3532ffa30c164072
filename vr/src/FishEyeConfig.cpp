/*
 * Turns a texture size and an optional circle measured in another image into the lens centre,
 * radius and degrees per pixel. The type, size and circle setters store their input and, only if
 * it changed, run refreshConfig, which calls init once the texture size is known. They may come in
 * any order, since refreshConfig works from all the stored inputs. changeCount rises with each
 * init, so a reader can tell that the lens values were derived anew.
 */
#include "vr/FishEyeConfig.h"

#include <algorithm>

#include "VrMath.h"
#include "vr/VrLog.h"

namespace {
// The lens always spans this many degrees across its full circle.
constexpr double kFieldOfView = 170;
}  // namespace

// Clears the inputs only: type, changeCount and the last derived lens values stay until the next
// refresh. The -1 values fail isFecValid, which selects the fallback circle.
void FishEyeConfig_Reset(FishEyeConfig* c) {
  c->mTextureWidht = 0;
  c->mTextureHeight = 0;
  c->m_Fec_xCenter = c->m_Fec_yCenter = c->m_Fec_radius = -1;
  c->m_Fec_imgWidth = c->m_Fec_imgHeight = -1;
}

void FishEyeConfig_SetType(FishEyeConfig* c, int type) {
  if (c->type == static_cast<unsigned>(type)) return;
  c->type = static_cast<unsigned>(type);
  FishEyeConfig_refreshConfig(c);
}

void FishEyeConfig_SetTextureSize(FishEyeConfig* c, int width, int height) {
  if (c->mTextureWidht == width && c->mTextureHeight == height) return;
  c->mTextureWidht = width;
  c->mTextureHeight = height;
  FishEyeConfig_refreshConfig(c);
}

void FishEyeConfig_SetFecParams(FishEyeConfig* c, int xCenter, int yCenter, int radius, int imgWidth,
                                int imgHeight) {
  if (c->m_Fec_xCenter == xCenter && c->m_Fec_yCenter == yCenter && c->m_Fec_radius == radius &&
      c->m_Fec_imgWidth == imgWidth && c->m_Fec_imgHeight == imgHeight)
    return;
  c->m_Fec_xCenter = xCenter;
  c->m_Fec_yCenter = yCenter;
  c->m_Fec_radius = radius;
  c->m_Fec_imgWidth = imgWidth;
  c->m_Fec_imgHeight = imgHeight;
  FishEyeConfig_refreshConfig(c);
}

void FishEyeConfig_refreshConfig(FishEyeConfig* c) {
  VrLog("----> refreshConfig");
  VrLog("----> TextureUseful : %d", FishEyeConfig_TextureUseful(c));
  VrLog("----> isFecValid : %d", FishEyeConfig_isFecValid(c));
  // Without both sizes the old lens values stand and changeCount does not move.
  if (!FishEyeConfig_TextureUseful(c)) return;
  const double tw = c->mTextureWidht;
  const double th = c->mTextureHeight;
  if (!FishEyeConfig_isFecValid(c)) {
    // Without the device's circle the lens is taken to fill the picture: the full 360 kind
    // sees its circle inside the shorter side, the others across the longer one.
    double longer = tw >= th ? tw : th;
    double shorter = tw >= th ? th : tw;
    // A 1920 x 1080 texture gives radius 540 for type 0 and 960 for the others, centred at 960,
    // 540.
    double r = (c->type == 0 ? shorter : longer) / 2;
    FishEyeConfig_init(c, vrToInt(tw / 2), vrToInt(th / 2), kFieldOfView, kFieldOfView, r);
    return;
  }
  // The two scales differ when texture and measured image have different proportions. Radius 500
  // in a 1000 x 1000 image becomes 1000 across and 500 down on a 2000 x 1000 texture; type 0 takes
  // the 500.
  double radiusX = static_cast<double>(c->m_Fec_radius) * tw / c->m_Fec_imgWidth;
  double radiusY = static_cast<double>(c->m_Fec_radius) * th / c->m_Fec_imgHeight;
  double radius = c->type == 0 ? std::min(radiusX, radiusY) : radiusX;
  double xCenter = static_cast<double>(c->m_Fec_xCenter) * tw / c->m_Fec_imgWidth;
  double yCenter = static_cast<double>(c->m_Fec_yCenter) * th / c->m_Fec_imgHeight;
  VrLog("----> radiusX : %f", radiusX);
  VrLog("----> radiusY : %f", radiusY);
  VrLog("----> xCenter : %f", xCenter);
  VrLog("----> yCenter : %f", yCenter);
  FishEyeConfig_init(c, vrToInt(xCenter), vrToInt(yCenter), kFieldOfView, kFieldOfView, radius);
}

void FishEyeConfig_init(FishEyeConfig* c, int xCenter, int yCenter, double angleA, double angleB, double radius) {
  VrLog("FishEyeConfig_init(%d, %d, %f, %f, %f)", xCenter, yCenter, angleA, angleB, radius);
  c->xCenter = xCenter;
  c->yCenter = yCenter;
  c->maxRadius = radius;
  c->angle = std::min(angleA, angleB);
  // Needs a radius above zero, which both branches of refreshConfig supply. Radius 540 gives 170 /
  // 540, about 0.315 degrees per pixel.
  c->degreesPerPixel = c->angle / radius;
  c->changeCount += 1;
}

int FishEyeConfig_GetCenterX(const FishEyeConfig* c) { return c->xCenter; }
int FishEyeConfig_GetCenterY(const FishEyeConfig* c) { return c->yCenter; }
double FishEyeConfig_GetRadius(const FishEyeConfig* c) { return c->maxRadius; }
double FishEyeConfig_GetWidth(const FishEyeConfig* c) { return 2 * c->maxRadius; }
double FishEyeConfig_GetHeight(const FishEyeConfig* c) { return 2 * c->maxRadius; }

// The result is measured across the whole lens, not from its axis: half the radius gives 85
// degrees. Beyond the rim it stays at the full angle.
double FishEyeConfig_RadiusToAngle(const FishEyeConfig* c, double r) {
  if (r > c->maxRadius) return c->angle;
  return r * c->degreesPerPixel;
}

int FishEyeConfig_GetTextureWidth(const FishEyeConfig* c) { return c->mTextureWidht; }
int FishEyeConfig_GetTextureHeight(const FishEyeConfig* c) { return c->mTextureHeight; }
double FishEyeConfig_GetDisplayWidth(const FishEyeConfig* c) { return c->mTextureWidht; }

// A 1920-wide texture whose circle was measured in a 1280 x 960 image displays 1440 high, whatever
// its own height.
double FishEyeConfig_GetDisplayHeight(const FishEyeConfig* c) {
  // Keep the proportions of the picture the device measured its circle in.
  if (FishEyeConfig_isFecValid(c))
    return static_cast<double>(c->mTextureWidht) * c->m_Fec_imgHeight / c->m_Fec_imgWidth;
  return c->mTextureHeight;
}

int FishEyeConfig_GetChangeCount(const FishEyeConfig* c) { return c->changeCount; }
int FishEyeConfig_TextureUseful(const FishEyeConfig* c) { return c->mTextureWidht > 0 && c->mTextureHeight > 0; }

// Zero counts as unset too, which keeps it out of the divisions by the image size.
int FishEyeConfig_isFecValid(const FishEyeConfig* c) {
  return c->m_Fec_xCenter > 0 && c->m_Fec_yCenter > 0 && c->m_Fec_radius > 0 && c->m_Fec_imgWidth > 0 &&
         c->m_Fec_imgHeight > 0;
}
