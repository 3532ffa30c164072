#pragma once
// Where the fisheye image circle lies inside the uploaded texture. Every effective change
// recomputes the circle and bumps changeCount, which tells the display model to rebuild
// its geometry.

struct FishEyeConfig {
  int xCenter = 0, yCenter = 0;  // texture pixels
  double angle = 0;              // field of view spanned by the circle, degrees
  double maxRadius = 0;          // texture pixels
  double degreesPerPixel = 0;
  int mTextureWidht = 0, mTextureHeight = 0;
  // The device's lens circle and the picture size it was measured in; -1 after a reset.
  int m_Fec_xCenter = 0, m_Fec_yCenter = 0, m_Fec_radius = 0, m_Fec_imgWidth = 0, m_Fec_imgHeight = 0;
  int changeCount = 0;
  unsigned type = 0;
};

void FishEyeConfig_Reset(FishEyeConfig* c);
void FishEyeConfig_SetType(FishEyeConfig* c, int type);
void FishEyeConfig_SetTextureSize(FishEyeConfig* c, int width, int height);
void FishEyeConfig_SetFecParams(FishEyeConfig* c, int xCenter, int yCenter, int radius, int imgWidth,
                                int imgHeight);
void FishEyeConfig_refreshConfig(FishEyeConfig* c);
void FishEyeConfig_init(FishEyeConfig* c, int xCenter, int yCenter, double angleA, double angleB, double radius);

int FishEyeConfig_GetCenterX(const FishEyeConfig* c);
int FishEyeConfig_GetCenterY(const FishEyeConfig* c);
double FishEyeConfig_GetRadius(const FishEyeConfig* c);
double FishEyeConfig_GetWidth(const FishEyeConfig* c);
double FishEyeConfig_GetHeight(const FishEyeConfig* c);
double FishEyeConfig_RadiusToAngle(const FishEyeConfig* c, double r);
int FishEyeConfig_GetTextureWidth(const FishEyeConfig* c);
int FishEyeConfig_GetTextureHeight(const FishEyeConfig* c);
double FishEyeConfig_GetDisplayWidth(const FishEyeConfig* c);
double FishEyeConfig_GetDisplayHeight(const FishEyeConfig* c);
int FishEyeConfig_GetChangeCount(const FishEyeConfig* c);
int FishEyeConfig_TextureUseful(const FishEyeConfig* c);
int FishEyeConfig_isFecValid(const FishEyeConfig* c);
