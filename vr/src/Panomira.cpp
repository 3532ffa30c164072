// The handle: chooses the display model and sub-views by type, holds the lens
// configuration and texture slots, and runs the per-frame draw.
#include "vr/Panomira.h"

#include <GLES2/gl2.h>
#include <pthread.h>

#include <climits>
#include <cstring>

#include "VrMath.h"
#include "VrPrograms.h"
#include "vr/GridMesh.h"
#include "vr/PanomiraHandle.h"
#include "vr/PanomiraModel.h"
#include "VrMapPass.h"
#include "vr/VrDraw.h"
#include "vr/VrLog.h"

namespace {
// Keeps one tagged handle per view, fills its first texture slot from pushed pictures and draws it
// through a table of model functions. Changing the type replaces the model and its sub-views. A
// pushed picture and a drawn frame may come from different threads and meet at slot 0 and the lens
// configuration, under the handle's mutex. Preparation drops the slot buffers, so pictures have to
// be pushed after it. The draw then rebuilds geometry only when the configuration, a dirty flag or
// a running morph asks for it.
class HandleLock {
 public:
  // A handle without a mutex makes the guard do nothing. The mutex is created with default
  // attributes, so code that already holds the guard must not take it again on the same thread.
  explicit HandleLock(PanomiraHandle* h) : mutex_(static_cast<pthread_mutex_t*>(h->mutex)) {
    if (mutex_) pthread_mutex_lock(mutex_);
  }
  ~HandleLock() {
    if (mutex_) pthread_mutex_unlock(mutex_);
  }
  // A copied guard would unlock the same mutex twice.
  HandleLock(const HandleLock&) = delete;
  HandleLock& operator=(const HandleLock&) = delete;

 private:
  pthread_mutex_t* mutex_;
};

// Takes no lock itself: the caller holds it. The pointers are cleared as they are released, so
// createModel starts from empty places and unused sub-view entries stay null.
void releaseModelAndSubViews(PanomiraHandle* h) {
  if (h->model) {
    if (h->model->destroy) h->model->destroy(h->model);
    h->model = nullptr;
  }
  h->currentVertices = nullptr;  // the model owned it
  for (auto& sv : h->subViews) {
    PanomiraSubView_Release(sv);
    sv = nullptr;
  }
}

// The backing size stays in view points. The models and the picture grid multiply by the screen
// scale when they set viewports, so scaling here as well would count it twice.
void setBacking(PanomiraHandle* h) {
  h->backingWidth = vrToInt(static_cast<float>(h->width));
  h->backingHeight = vrToInt(static_cast<float>(h->height));
  VrLog("set backingWidth = %d, backingHeight = %d", h->backingWidth, h->backingHeight);
  if (h->model && h->model->setViewport) h->model->setViewport(h->model, h->backingWidth, h->backingHeight);
}

// GL gets pointers into the set's own vectors and reads them at draw time, so the set must neither
// be freed nor resized before the draw call. The strides are 3 and 2 floats, 12 and 8 bytes. A
// recorder that does not forward to GL skips the binding.
void bindVertices(PanomiraHandle* h, const VertexSet* set) {
  if (VrDraw_Recorder() && !VrDraw_Recorder()->forwardToGl) return;
  glVertexAttribPointer(h->positionAttrib, 3, GL_FLOAT, GL_FALSE, 12, set->positions.data());
  glVertexAttribPointer(h->texCoordAttrib, 2, GL_FLOAT, GL_FALSE, 8, set->texCoords.data());
  glEnableVertexAttribArray(h->positionAttrib);
  glEnableVertexAttribArray(h->texCoordAttrib);
  VR_GL_CHECK();
}

// Fetches the model's vertex set and binds it; the caller holds the handle's mutex.
void refreshVertices(PanomiraHandle* h) {
  const VertexSet* set = h->model && h->model->buildVertices ? h->model->buildVertices(h->model) : nullptr;
  // verticesDirty is left as it is on failure, so a pending rebuild is tried again on the next
  // frame. The null currentVertices makes Panomira_Drawself stop before the model draws.
  if (!set) {
    VrLog("buildVertices failed, Vertices is empty!");
    h->currentVertices = nullptr;
    return;
  }
  bindVertices(h, set);
  h->currentVertices = set;
  h->verticesDirty = 0;
}

// Expects the old model and sub-views to be released already, as it overwrites the pointers. The
// wide type gets its plain sub-view whatever withSubViews says, the grid type gets none, and
// unknown types fall back to the original model.
void createModel(PanomiraHandle* h, int type) {
  FishEyeConfig* lens = &h->lensConfig;
  VRHANDLE self = h;
  switch (type) {
    case PANOMIRA_TYPE_360:
      h->model = PanomiraModel360VR_Create(lens);
      if (h->withSubViews)
        for (int i = 0; i < kPanomiraSubViews; ++i) h->subViews[i] = PanomiraSubView360_Create(self, i);
      break;
    case PANOMIRA_TYPE_180:
      h->model = PanomiraModel180VR_Create(lens);
      if (h->withSubViews)
        for (int i = 0; i < kPanomiraSubViews; ++i) h->subViews[i] = PanomiraSubView180_Create(self, i);
      break;
    case PANOMIRA_TYPE_WIDE:
      h->model = PanomiraModelTarvik_Create(lens);
      h->subViews[0] = PanomiraSubViewPlain_Create(self);
      break;
    default:
      h->model = PanomiraModelOriginal_Create(lens);
      if (type != PANOMIRA_TYPE_GRID && h->withSubViews) h->subViews[0] = PanomiraSubViewPlain_Create(self);
      break;
  }
}

void pushFrame(VRHANDLE handle, const unsigned char* data, int length, int width, int height) {
  PanomiraHandle* h = checkVRHandle(handle);
  if (!h) return;
  // The sign tests come first because the bound divides by height. Dividing INT_MAX instead of
  // multiplying the sizes avoids int overflow, and what passes also fits the width * height * 4 +
  // 1024 bytes of TextureSlot_Prepare. For height 1080 the largest width is 536870911 / 1080 - 256
  // = 496846.
  if (width <= 0 || height <= 0 || width > INT_MAX / 4 / height - 256) {
    VrLog("Texture size refused: %d x %d", width, height);
    return;
  }
  // The upload reads whole planes: a short or missing picture would show stale memory.
  const long planes = static_cast<long>(width) * height + 2L * (width / 2) * (height / 2);
  // A 640 x 480 picture needs 307200 + 2 * 320 * 240 = 460800 bytes. Odd sizes round the halves
  // down, so 5 x 5 needs 25 + 2 * 2 * 2 = 33.
  if (!data || length < planes) {
    VrLog("Texture Buffer is too short[%d < %ld]!", length, planes);
    return;
  }
  TextureSlot* slot = &h->textureSlots[0];
  {
    // This lock ends before the next one starts, so a draw may run in between. It then finds a
    // slot of size zero that is not dirty. If the buffer is dropped in that gap, TextureSlot_Copy
    // refuses the picture.
    HandleLock lock(h);
    TextureSlot_Prepare(slot, width, height);
  }
  HandleLock lock(h);
  h->usingYUV = 1;
  // A refused picture leaves the lens configuration as it was. It is read by the draw on
  // the GL thread, so it changes under the lock.
  if (TextureSlot_Copy(slot, data, length, width, height))
    FishEyeConfig_SetTextureSize(&h->lensConfig, width, height);
}
}  // namespace

// Reads the first four bytes of the object as its tag, so the tag must stay the first member of
// PanomiraHandle. Callers get null for a null handle or a wrong tag and return without doing
// anything.
PanomiraHandle* checkVRHandle(VRHANDLE handle) {
  if (!handle) {
    VrLog("Error VRHANDLE, is NULL");
    return nullptr;
  }
  uint32_t tag;
  std::memcpy(&tag, handle, sizeof tag);
  if (tag != kPanomiraTag) {
    VrLog("Error VRHANDLE");
    return nullptr;
  }
  return static_cast<PanomiraHandle*>(handle);
}

// The buffer only grows: a smaller picture reuses the larger one, and growing discards the old
// bytes. A 640 x 480 slot takes 1228800 + 1024 = 1229824 bytes. A refused size leaves the slot
// unchanged.
bool TextureSlot_Prepare(TextureSlot* slot, int width, int height) {
  const long needed = static_cast<long>(width) * height * 4 + 1024;
  if (width < 0 || height < 0 || needed > INT_MAX) return false;
  if (!slot->data || slot->capacity < needed) {
    slot->data.reset(new uint8_t[static_cast<size_t>(needed)]);
    slot->capacity = static_cast<int>(needed);
  }
  slot->fixelFmt = 0;
  // The slot counts as empty until TextureSlot_Copy has filled it and set the real size.
  slot->width = slot->height = 0;
  slot->dirty = 0;
  return true;
}

// Checks length against the buffer only, not against width and height; pushFrame has done that
// before. A refusal returns before any field changes.
bool TextureSlot_Copy(TextureSlot* slot, const unsigned char* data, int length, int width, int height) {
  if (!slot->data) {
    VrLog("Texture Buffer is Empty!");
    return false;
  }
  if (length > slot->capacity || length < 0) {
    VrLog("Texture Buffer is too small[%d < %d]!", slot->capacity, length);
    return false;
  }
  if (length > 0) std::memcpy(slot->data.get(), data, static_cast<size_t>(length));
  slot->fixelFmt = kPanomiraI420;
  slot->width = width;
  slot->height = height;
  slot->dirty = 1;
  return true;
}

extern "C" {

// Does nothing but log when out is null. The caller owns the new handle and gives it back through
// Panomira_Destroy.
void Panomira_Create(VRHANDLE* out) {
  VrLog("Panomira Version : %s", "1.1.0");
  if (!out) return;
  auto* h = new PanomiraHandle;
  h->mutex = Panomira_MutexCreate();
  h->withSubViews = 1;
  // The mutex and withSubViews must be set before this call, which locks the one and reads the
  // other. It returns early for an unchanged type, so the handle's default type must differ from
  // this one, or the new handle would have no model.
  Panomira_SetType(h, PANOMIRA_TYPE_180);
  *out = h;
}

void Panomira_Destroy(VRHANDLE handle) {
  PanomiraHandle* h = checkVRHandle(handle);
  if (!h) return;
  {
    // The inner scope releases the lock before the mutex is destroyed below. No other thread may
    // still be using or waiting on the handle at this point.
    HandleLock lock(h);
    releaseModelAndSubViews(h);
    // GL objects exist only after Panomira_Prepare, so an unprepared handle is destroyed without
    // GL calls. A prepared one needs its GL context current here.
    if (h->prepared) {
      for (auto& slot : h->textureSlots) VrTexture_Delete(&slot);
      VrPrograms_Delete(h);
    }
  }
  Panomira_MutexDestroy(h->mutex);
  h->tag = 0;
  delete h;
}

void Panomira_SetType(VRHANDLE handle, int type) {
  PanomiraHandle* h = checkVRHandle(handle);
  if (!h) {
    VrLog("Panomira_SetType() Error! handle is NULL!");
    return;
  }
  HandleLock lock(h);
  if (static_cast<uint32_t>(type) == h->type) return;
  // Once the view has changed type a few times, it no longer goes from a panorama kind to
  // the wide correction.
  if (h->typeChangeCount >= 3 && type == PANOMIRA_TYPE_WIDE &&
      (h->type == PANOMIRA_TYPE_360 || h->type == PANOMIRA_TYPE_180))
    return;
  // The call in Panomira_Create counts too. Create, then 360, then 180 brings the count to 3, and
  // a change to the wide type is refused from then on, though it still works from a type that is
  // not a panorama.
  h->typeChangeCount += 1;
  releaseModelAndSubViews(h);
  h->type = static_cast<uint32_t>(type);
  FishEyeConfig_SetType(&h->lensConfig, type);
  createModel(h, type);
  h->selectedSubView = 0;
  // Called without a null test, so each model creator has to return a table with reset filled in.
  h->model->reset(h->model);
  FishEyeConfig_Reset(&h->lensConfig);
  // A new model does not know the view size yet. Without one here, it gets it later from
  // setBacking.
  if (h->backingWidth > 0 && h->backingHeight > 0 && h->model->setViewport)
    h->model->setViewport(h->model, h->backingWidth, h->backingHeight);
  h->verticesDirty = 1;
  // The configuration was just reset, so the size of the picture still held in slot 0 is given to
  // it again. The view can then go on drawing without waiting for a new push.
  const TextureSlot& slot = h->textureSlots[0];
  if (slot.data && slot.width > 0 && slot.height > 0)
    FishEyeConfig_SetTextureSize(&h->lensConfig, slot.width, slot.height);
}

void Panomira_SetScreenScale(int scale) { setScreenScale(scale); }

// Needs the view's GL context current. Slot buffers are dropped here, so a picture pushed earlier
// has to be pushed again.
void Panomira_Prepare(VRHANDLE handle) {
  PanomiraHandle* h = checkVRHandle(handle);
  if (!h) return;
  VrLog("Panomira_Prepare()");
  HandleLock lock(h);
  for (auto& slot : h->textureSlots) {
    slot.data.reset();
    slot.capacity = 0;
    slot.width = slot.height = 0;
    slot.dirty = slot.loaded = 0;
  }
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  VrPrograms_Build(h);
  glUseProgram(h->program);
  // glUniform1i acts on the program in use, so glUseProgram comes first. Samplers 0 to 3 read
  // texture units 0 to 3.
  for (int i = 0; i < 4; ++i) glUniform1i(static_cast<GLint>(h->samplerUniforms[i]), i);
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  h->maxTextureSize = maxSize;
  VR_GL_CHECK();
  // The mesh depends on the texture size. Without a useful one the build is left to the first draw
  // that has it.
  if (FishEyeConfig_TextureUseful(&h->lensConfig)) refreshVertices(h);
  else h->verticesDirty = 1;
  if (h->model) h->model->resetView(h->model);
  // Texture names are created once; preparing again keeps those already there.
  if (h->textureSlots[0].dewarperTextureName[0] == kPanomiraNoTexture) VrTexture_Create(&h->textureSlots[0]);
  h->prepared = 1;
  setBacking(h);
}

void Panomira_Init(VRHANDLE handle, unsigned width, unsigned height) {
  PanomiraHandle* h = checkVRHandle(handle);
  if (!h) return;
  VrLog("Panomira_Init()");
  // Pixel sizes are points x scale in ints: refuse sizes no view has.
  if (width > kPanomiraMaxViewSize || height > kPanomiraMaxViewSize) {
    VrLog("Panomira_Init() size refused: %u x %u", width, height);
    return;
  }
  HandleLock lock(h);
  h->width = width;
  h->height = height;
  const int s = getScreenScale();
  // The GL viewport takes pixels, while setBacking passes on points. A 360 x 640 view at scale 3
  // gets a 1080 x 1920 viewport.
  VrDraw_Viewport(0, 0, static_cast<int>(width) * s, static_cast<int>(height) * s);
  setBacking(h);
  // The flat grids are built for the view's size: rebuild them on the next draw.
  if (h->type == 2 || h->type == PANOMIRA_TYPE_WIDE) h->lastConfigCount = -1;
  // This flag alone only makes the next draw ask the model again, and the model may answer from
  // its cache. The -1 above makes the draw release the cached sets first.
  h->verticesDirty = 1;
}

void Panomira_SetMount(VRHANDLE handle, int mount) {
  PanomiraHandle* h = checkVRHandle(handle);
  if (!h) return;
  for (auto* sv : h->subViews)
    if (sv && sv->setMount) sv->setMount(sv, mount);
  if (h->model && h->model->setMount) {
    h->model->setMount(h->model, mount);
    h->model->resetView(h->model);
    h->verticesDirty = 1;
  }
}

void Panomira_SetShape(VRHANDLE handle, int shape) {
  PanomiraHandle* h = checkVRHandle(handle);
  if (!h) return;
  VrLog("Panomira_SetShape(%d)", shape);
  PanomiraModelOps* m = h->model;
  // Asking for the current shape keeps the camera and does not restart a morph. The sub-views
  // below are told in either case.
  if (m && m->setShape && m->getShape && shape != m->getShape(m)) {
    m->setShape(m, shape);
    m->resetView(m);
    h->verticesDirty = 1;
  }
  for (auto* sv : h->subViews)
    if (sv && sv->setShape) sv->setShape(sv, shape);
}

void Panomira_SetFecParams(VRHANDLE handle, int xCenter, int yCenter, int radius, int imgWidth, int imgHeight) {
  PanomiraHandle* h = checkVRHandle(handle);
  if (!h) return;
  // The draw compares the change count and reads these values within one locked frame.
  HandleLock lock(h);
  FishEyeConfig_SetFecParams(&h->lensConfig, xCenter, yCenter, radius, imgWidth, imgHeight);
}

void Panomira_PushYUVFrame(VRHANDLE handle, const unsigned char* data, int length, int width, int height) {
  pushFrame(handle, data, length, width, height);
}

void Panomira_Drawself(VRHANDLE handle) {
  PanomiraHandle* h = checkVRHandle(handle);
  if (!h) return;
  const int s = getScreenScale();
  // Rows and columns divide the backing size below, so zero must not get past here.
  if (h->type == PANOMIRA_TYPE_GRID && (h->gridRows <= 0 || h->gridCols <= 0)) {
    VrLog("parameter error in drawSelf()");
    return;
  }
  // One section for the whole frame: a picture pushed from another thread changes the
  // lens configuration and the slot that this frame reads.
  HandleLock lock(h);
  VrDraw_Viewport(0, 0, static_cast<int>(h->width) * s, static_cast<int>(h->height) * s);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  if (!FishEyeConfig_TextureUseful(&h->lensConfig)) {
    VrLog("texture not useful 1");
    return;
  }
  PanomiraModelOps* m = h->model;
  const int count = FishEyeConfig_GetChangeCount(&h->lensConfig);
  // Cached meshes were built from the old configuration, for example another texture size. The
  // borrowed pointer is cleared together with them, because releaseVertices frees what it points
  // at.
  if (count != h->lastConfigCount) {
    h->lastConfigCount = count;
    VrLog("config changed");
    if (m && m->releaseVertices) m->releaseVertices(m);
    h->currentVertices = nullptr;
    h->verticesDirty = 1;
  }
  // A running morph asks for new vertices on each draw, so it moves one step per drawn frame, not
  // by time.
  const bool geometryChanged = h->verticesDirty || (m && m->isAnimating && m->isAnimating(m));
  if (geometryChanged) refreshVertices(h);
  else if (h->currentVertices) bindVertices(h, h->currentVertices);

  TextureSlot* slot0 = &h->textureSlots[0];
  if (!VrTexture_Refresh(h, slot0)) {
    VrLog("texture not useful 2");
    return;
  }
  if (!m) {
    VrLog("Panomira_Drawself() Error : No Model");
    return;
  }
  if (!h->currentVertices) return;  // nothing bound: never draw from stale arrays

  // A model without getShape counts as 11, outside the range 7 to 10, so only its first sub-view
  // is updated.
  const int shape = m->getShape ? m->getShape(m) : 11;
  if (shape >= 7 && shape <= 10) {
    for (auto* sv : h->subViews)
      if (sv && sv->update) sv->update(sv);
  } else if (h->subViews[0] && h->subViews[0]->update) {
    h->subViews[0]->update(h->subViews[0]);
  }

  glUseProgram(h->program);
  for (int i = 0; i < 4; ++i) glUniform1i(static_cast<GLint>(h->samplerUniforms[i]), i);
  glUniform1i(static_cast<GLint>(h->usingYUVUniform), h->usingYUV ? 1 : 0);
  glUniform1f(static_cast<GLint>(h->yScaleUniform), h->usingYUV ? static_cast<float>(h->yScaleAdjust) : 1.0f);
  glUniform1f(static_cast<GLint>(h->uScaleUniform), h->usingYUV ? static_cast<float>(h->uScaleAdjust) : 1.0f);
  glUniform1f(static_cast<GLint>(h->vScaleUniform), h->usingYUV ? static_cast<float>(h->vScaleAdjust) : 1.0f);
  glUniform1f(static_cast<GLint>(h->aspectRatioUniform), static_cast<float>(h->aspectRatio));
  glUniform1f(static_cast<GLint>(h->textureScaleUniform), static_cast<float>(m->getTextureScale(m)));
  VR_GL_CHECK();

  // The dense models go through the mapping texture; the grid of pictures and the models
  // with a second geometry pass draw directly.
  const bool extraPasses = m->getExtraPassCount && m->getExtraPassCount(m) > 0;
  // The short circuit keeps the grid and models with extra passes away from the mapping pass. When
  // VrMapPass_Draw returns false, control falls through to the direct draw below.
  if (h->type != PANOMIRA_TYPE_GRID && !extraPasses &&
      VrMapPass_Draw(h, geometryChanged, static_cast<float>(m->getTextureScale(m)),
                     [m](unsigned mvp, unsigned offset) { m->drawSelf(m, mvp, offset); })) {
    Panomira_DrawOverlays(h);
    return;
  }
  if (h->type == PANOMIRA_TYPE_GRID) {
    // Integer division may leave a few cleared pixels at the right and top. With 100 points, scale
    // 1 and 3 columns, each cell is 33 wide and one column of pixels stays black.
    const int cellW = h->backingWidth * s / h->gridCols;
    const int cellH = h->backingHeight * s / h->gridRows;
    for (int r = 0; r < h->gridRows; ++r)
      for (int c = 0; c < h->gridCols; ++c) {
        const int index = r * h->gridCols + c;
        if (index >= kPanomiraTextureSlots) continue;
        TextureSlot* slot = &h->textureSlots[index];
        if (!VrTexture_Refresh(h, slot)) continue;
        VrTexture_Bind(slot);
        // GL counts y from the bottom, so row 0 gets the highest offset: with two rows it starts
        // at cellH and row 1 at 0.
        VrDraw_Viewport(c * cellW, (h->gridRows - r - 1) * cellH, cellW, cellH);
        m->drawSelf(m, h->mvpUniform, h->verticalOffsetUniform);
      }
  } else {
    m->drawSelf(m, h->mvpUniform, h->verticalOffsetUniform);
  }

  // currentVertices keeps pointing at the main set while the extra sets are bound, so the next
  // frame can bind the main one again. A model that builds extra vertices must also fill
  // drawExtra.
  if (m->getExtraPassCount) {
    const int passes = m->getExtraPassCount(m);
    for (int i = 0; i < passes; ++i) {
      const VertexSet* extra = m->buildExtraVertices ? m->buildExtraVertices(m, i) : nullptr;
      if (!extra) {
        VrLog("buildVertices failed, Vertices is empty!");
        continue;
      }
      bindVertices(h, extra);
      m->drawExtra(m, i, h->mvpUniform, h->verticalOffsetUniform);
    }
  }
  Panomira_DrawOverlays(h);
}

// Gives the size in points as passed to Panomira_Init, not in pixels. With an invalid handle the
// outputs are left untouched.
VRHANDLE Panomira_GetSize(VRHANDLE handle, int* width, int* height) {
  PanomiraHandle* h = checkVRHandle(handle);
  if (!h) return nullptr;
  if (width) *width = static_cast<int>(h->width);
  if (height) *height = static_cast<int>(h->height);
  return h;
}

void Panomira_SetDrawMode(VRHANDLE handle, int mode) {
  PanomiraHandle* h = checkVRHandle(handle);
  if (!h) return;
  for (auto* sv : h->subViews)
    if (sv && sv->onDrawModeChanged) sv->onDrawModeChanged(sv, mode);
  if (h->model && h->model->setDrawMode) {
    // The mesh depends on the mode, so the next draw has to fetch vertices again.
    h->model->setDrawMode(h->model, mode);
    h->verticesDirty = 1;
  }
}

void Panomira_ResetView(VRHANDLE handle) {
  PanomiraHandle* h = checkVRHandle(handle);
  if (!h) return;
  if (h->model) h->model->resetView(h->model);
}

int Panomira_GetShape(VRHANDLE handle) {
  PanomiraHandle* h = checkVRHandle(handle);
  if (!h) return -1;
  if (!h->model || !h->model->getShape) return -1;
  return h->model->getShape(h->model);
}

void Panomira_SetViewAngles(VRHANDLE handle, int index, double pan, double tilt, double fov, double spin,
                            double elevation) {
  PanomiraHandle* h = checkVRHandle(handle);
  if (!h) return;
  if (h->model && h->model->setViewAngles) h->model->setViewAngles(h->model, index, pan, tilt, fov, spin, elevation);
}

void Panomira_SetView(VRHANDLE handle, double tilt, double pan, double roll, double zoom) {
  PanomiraHandle* h = checkVRHandle(handle);
  if (!h) return;
  if (h->model && h->model->setView) h->model->setView(h->model, 0, tilt, pan, roll, zoom);
}

void Panomira_SetViewAt(VRHANDLE handle, int index, double tilt, double pan, double roll, double zoom) {
  PanomiraHandle* h = checkVRHandle(handle);
  if (!h) return;
  if (h->model && h->model->setView) h->model->setView(h->model, index, tilt, pan, roll, zoom);
}

void* Panomira_MutexCreate(void) {
  auto* mutex = new pthread_mutex_t;
  pthread_mutex_init(mutex, nullptr);
  return mutex;
}

// The mutex must be unlocked, and it must come from Panomira_MutexCreate, because it is deleted
// here.
void Panomira_MutexDestroy(void* mutex) {
  if (!mutex) return;
  auto* m = static_cast<pthread_mutex_t*>(mutex);
  pthread_mutex_destroy(m);
  delete m;
}

}  // extern "C"
