#pragma once
#include <cstdint>

// A channel's camera values as the device keeps them in "Camera.Param" (twenty 32-bit
// fields); shared by the live view and the image settings.
struct SDK_ExposureCfg {
    int32_t level;
    uint32_t leastTime;
    uint32_t mostTime;
};

struct SDK_GainCfg {
    int32_t gain;
    int32_t autoGain;
};

struct SDK_CameraParam {
    uint32_t whiteBalance;
    uint32_t dayNightColor;
    int32_t elecLevel;
    uint32_t apertureMode;
    uint32_t BLCMode;
    SDK_ExposureCfg exposureConfig;
    SDK_GainCfg gainConfig;
    uint32_t PictureFlip;
    uint32_t PictureMirror;
    uint32_t RejectFlicker;
    uint32_t EsShutter;
    int32_t ircut_mode;
    int32_t dnc_thr;
    int32_t ae_sensitivity;
    int32_t Day_nfLevel;
    int32_t Night_nfLevel;
    int32_t Ircut_swap;
};
static_assert(sizeof(SDK_CameraParam) == 80, "twenty 32-bit fields");
