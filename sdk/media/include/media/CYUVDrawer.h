#pragma once
#include <GLES2/gl2.h>
#include <atomic>
#include <vector>
#include "media/CYUVDrawBase.h"
#include "media/gl/CGLContext.h"
#include "media/gl/CRenderView.h"

// The OpenGL ES 2.0 I420 renderer: three one-channel plane textures converted to RGB in a
// fragment shader, drawn over the whole view with the picture's first row at the top.
// A view much smaller than the picture gets the picture scaled to its own size on the CPU
// first (each plane to view size, cached scaler, reused buffer), so the upload and the
// per-pixel sampling are the view's size, not the picture's. Owns its own context, made current on the calling thread only for the length of one
// Init, Render or Uninit, so successive calls may come from different worker threads.
class CYUVDrawer : public CYUVDrawBase {
public:
    enum { STATE_NOT_READY = 0, STATE_INITIALISING = 1, STATE_READY = 2 };

    CYUVDrawer() = default;
    ~CYUVDrawer() override;

    int Init(XGL::CRenderView* view, int width, int height) override;
    int Render(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height,
               int colourRange) override;
    void Uninit() override;

    int State() const { return m_state.load(); }
    int TextureWidth() const { return m_texW; }
    int TextureHeight() const { return m_texH; }
    // Whether the last drawn picture was scaled to the view on the CPU.
    bool ScaledOnCpu() const { return m_layout == LAYOUT_VIEW; }
    // Off: always sample the picture at its own size (tests compare the two ways).
    void SetCpuScaling(bool on) { m_cpuScaling = on; }

    // The shader texts (tests give a broken one to see a failed build handled).
    static const char* VertexShaderText();
    static const char* FragmentShaderText();

protected:
    virtual const char* VertexShader() const { return VertexShaderText(); }
    virtual const char* FragmentShader() const { return FragmentShaderText(); }

private:
    enum { LAYOUT_PICTURE = 0, LAYOUT_VIEW = 1 };
    int BuildProgram();
    void DeleteGLObjectsCurrent();
    int SetTextureStorage(int layout, int w, int h);
    bool ScaleToView(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height,
                     int viewW, int viewH);

    XAutoRef<XGL::CRenderView> m_view;
    XGL::CGLContext m_ctx;
    GLuint m_program = 0;
    GLuint m_tex[3] = {0, 0, 0};
    GLint m_rangeLoc = -1;
    int m_texW = 0;
    int m_texH = 0;
    int m_scale = 1;
    // Texture storage in use: the picture's planes (I420 at picture size) or the picture
    // scaled to the view (three full planes at view size), and that size.
    int m_layout = LAYOUT_PICTURE;
    int m_storeW = 0;
    int m_storeH = 0;
    bool m_cpuScaling = true;
    struct SwsContext* m_sws = nullptr;        // luma to view size
    struct SwsContext* m_swsChroma = nullptr;  // each chroma plane to view size
    std::vector<uint8_t> m_scaled;
    std::atomic<int> m_state{STATE_NOT_READY};
};
