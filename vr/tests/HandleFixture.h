#pragma once
// A handle made without GL: the draw calls it would make are recorded, not issued.
#include <gtest/gtest.h>

#include "VrTestSupport.h"
#include "vr/Panomira.h"
#include "vr/PanomiraHandle.h"
#include "vr/PanomiraModel.h"
#include "vr/VrDraw.h"

class HandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VrDraw_SetRecorder(&rec_);
    setScreenScale(1);
    Panomira_Create(&handle_);
    h_ = static_cast<PanomiraHandle*>(handle_);
  }
  void TearDown() override {
    Panomira_Destroy(handle_);
    VrDraw_SetRecorder(nullptr);
  }
  // Type, size and a picture, as the live view does it.
  void Prepare(int type, unsigned w, unsigned hgt) {
    Panomira_SetType(handle_, type);
    Panomira_Init(handle_, w, hgt);
    Panomira_SetMount(handle_, 0);
    auto pic = SolidI420(64, 64, 128, 128, 128);
    Panomira_PushYUVFrame(handle_, pic.data(), static_cast<int>(pic.size()), 64, 64);
  }
  PanomiraSubViewOps* Sub(int i) const { return h_->subViews[i]; }
  void Frames(int n, int subView = 0) {
    for (int i = 0; i < n; ++i) Sub(subView)->update(Sub(subView));
  }
  // The 360 model's camera of a view.
  void Angles(int view, double* pan, double* tilt, double* fov) {
    h_->model->getViewAngles(h_->model, view, pan, tilt, fov, nullptr);
  }
  // The flat or 180 model's camera of a view.
  void View(int view, double* tilt, double* pan, double* zoom) {
    h_->model->getView(h_->model, view, tilt, pan, nullptr, zoom);
  }

  VrLogCapture log_;
  VrDrawRecorder rec_;
  VRHANDLE handle_ = nullptr;
  PanomiraHandle* h_ = nullptr;
};
