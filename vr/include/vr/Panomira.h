#pragma once
// VR display library: shows a fisheye camera's decoded I420 pictures as an interactive
// OpenGL ES 2 scene (flat picture, 180-degree panorama, 360-degree sphere and its unrolled
// shapes, wide-angle correction) behind an opaque handle.
//
// Every entry point but Panomira_PushYUVFrame issues GL calls or touches the models and runs
// on the thread whose GL context is current; Panomira_PushYUVFrame may run on any thread.
// A null handle, or one whose tag is wrong, is reported on standard output and ignored.

#ifdef __cplusplus
extern "C" {
#endif

typedef void* VRHANDLE;

// Display types.
enum {
  PANOMIRA_TYPE_360 = 0,
  PANOMIRA_TYPE_180 = 1,
  PANOMIRA_TYPE_WIDE = 3,
  PANOMIRA_TYPE_GRID = 20,  // Original model in a 3 x 3 cell grid, no sub-view
};

void Panomira_Create(VRHANDLE* out);
// Ends a handle: models, sub-views, buffers, GL names (the GL context must be current when
// Panomira_Prepare ran) and the mutex. The handle must not be used afterwards.
void Panomira_Destroy(VRHANDLE handle);
void Panomira_SetType(VRHANDLE handle, int type);
void Panomira_SetScreenScale(int scale);
void Panomira_Prepare(VRHANDLE handle);
void Panomira_Init(VRHANDLE handle, unsigned width, unsigned height);
void Panomira_SetMount(VRHANDLE handle, int mount);
void Panomira_SetShape(VRHANDLE handle, int shape);
void Panomira_SetFecParams(VRHANDLE handle, int xCenter, int yCenter, int radius, int imgWidth, int imgHeight);
// One I420 picture (Y, then U and V of a quarter each): width x height x 3/2 bytes.
void Panomira_PushYUVFrame(VRHANDLE handle, const unsigned char* data, int length, int width, int height);
void Panomira_Drawself(VRHANDLE handle);

void Panomira_TouchBegan(VRHANDLE handle, float x, float y);
void Panomira_TouchMoved(VRHANDLE handle, float x, float y);
void Panomira_TouchEnded(VRHANDLE handle, float x, float y);
void Panomira_TouchFling(VRHANDLE handle, float vx, float vy);
void Panomira_Pinch(VRHANDLE handle, float scale);
void Panomira_AutoAdjust(VRHANDLE handle);
void Panomira_DisplayRect(VRHANDLE handle, int x0, int y0, int x1, int y1, unsigned w, unsigned h);

// Used by the sub-view models.
VRHANDLE Panomira_GetSize(VRHANDLE handle, int* width, int* height);
void Panomira_SetDrawMode(VRHANDLE handle, int mode);
void Panomira_ResetView(VRHANDLE handle);
int Panomira_GetShape(VRHANDLE handle);
void Panomira_SetViewAngles(VRHANDLE handle, int index, double pan, double tilt, double fov, double spin,
                            double elevation);
void Panomira_SetView(VRHANDLE handle, double tilt, double pan, double roll, double zoom);
void Panomira_SetViewAt(VRHANDLE handle, int index, double tilt, double pan, double roll, double zoom);
void* Panomira_MutexCreate(void);
void Panomira_MutexDestroy(void* mutex);

#ifdef __cplusplus
}
#endif
