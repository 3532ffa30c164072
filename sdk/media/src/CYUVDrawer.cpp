/*
 * Draws planar YUV pictures, chroma at half width and height, into a view through OpenGL ES,
 * converting to RGB in a fragment shader. Init must succeed first: it sets up the context, three
 * textures and the program, and fixes the picture size that Render then demands. Render uploads
 * the planes, either as they come or scaled on the CPU to the view's size, and draws one quad.
 * m_state gates Render and makes the destructor wait for a running Init; m_layout, m_storeW and
 * m_storeH record the current texture storage, so it is reallocated only on a change.
 */
#include "media/CYUVDrawer.h"
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>
#include "base/XLog.h"
#include "media/XPictureInfo.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

const char kVertexShader[] =
    "attribute vec4 position;attribute vec2 TexCoordIn;varying vec2 TexCoordOut;"
    "void main(void){gl_Position = position;TexCoordOut = TexCoordIn;}";

// Range: luma offset and scale, chroma centre and scale, so full- and limited-range
// pictures come out alike. Texture coordinates in mediump: lowp cannot address the texels
// of a large picture on GPUs that honour it.
const char kFragmentShader[] =
    "varying mediump vec2 TexCoordOut;uniform sampler2D SamplerY;uniform sampler2D SamplerU;"
    "uniform sampler2D SamplerV;uniform mediump vec4 Range;"
    "void main(void){mediump vec3 yuv;lowp vec3 rgb;"
    "yuv.x = (texture2D(SamplerY, TexCoordOut).r - Range.x) * Range.y;"
    "yuv.y = (texture2D(SamplerU, TexCoordOut).r - Range.z) * Range.w;"
    "yuv.z = (texture2D(SamplerV, TexCoordOut).r - Range.z) * Range.w;"
    "rgb = mat3( 1,       1,         1,0,       -0.39465,  2.03211,1.13983, -0.58060,  0) * yuv;"
    "gl_FragColor = vec4(rgb, 1);}";

// Corners in triangle-strip order: bottom left, bottom right, top left, top right. kTexCoords
// pairs with them by index, so the two must change together.
const GLfloat kVertices[] = {-1, -1, 1, -1, -1, 1, 1, 1};
// The picture's first row at the top of the view.
const GLfloat kTexCoords[] = {0, 1, 1, 1, 0, 0, 1, 0};

// Returns 0 on failure, with the shader already deleted, so the caller has to delete only what
// compiled.
GLuint Compile(GLenum type, const char* text) {
    GLuint s = glCreateShader(type);
    if (!s) return 0;
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {0};
        glGetShaderInfoLog(s, sizeof log - 1, nullptr, log);
        XLOG_TRACE("%s", log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

} // namespace

const char* CYUVDrawer::VertexShaderText() { return kVertexShader; }
const char* CYUVDrawer::FragmentShaderText() { return kFragmentShader; }

CYUVDrawer::~CYUVDrawer() {
    // Another thread may be inside Init; wait for it rather than pull objects from under it.
    while (m_state.load() == STATE_INITIALISING) std::this_thread::sleep_for(std::chrono::milliseconds(4));
    Uninit();
    XLOG_TRACE("~CYUVDrawer[%ld]!", (long)(intptr_t)this);
    // sws_freeContext accepts null, so a drawer that never scaled on the CPU needs no test here.
    sws_freeContext(m_sws);
    sws_freeContext(m_swsChroma);
    m_view.Reset();
    std::printf("Delete YUVDrawer Object!\n");
}

// Needs a current GL context. On failure m_program is 0 or untouched and both shaders are gone.
int CYUVDrawer::BuildProgram() {
    GLuint vs = Compile(GL_VERTEX_SHADER, VertexShader());
    GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, FragmentShader()) : 0;
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        return -1;
    }
    m_program = glCreateProgram();
    glAttachShader(m_program, vs);
    glAttachShader(m_program, fs);
    // Locations take effect only at the next link, so they are bound before it; 0 and 1 are the
    // indices Render passes to glVertexAttribPointer.
    glBindAttribLocation(m_program, 0, "position");
    glBindAttribLocation(m_program, 1, "TexCoordIn");
    glLinkProgram(m_program);
    // Attached shaders are only marked for deletion here and go away together with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(m_program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {0};
        glGetProgramInfoLog(m_program, sizeof log - 1, nullptr, log);
        XLOG_TRACE("<<<<着色器连接失败 %s>>>", log);
        glDeleteProgram(m_program);
        m_program = 0;
        return -1;
    }
    // glUniform1i acts on the program in use, hence this call first. The values 0 to 2 are the
    // texture units on which Render binds the Y, U and V textures.
    glUseProgram(m_program);
    glUniform1i(glGetUniformLocation(m_program, "SamplerY"), 0);
    glUniform1i(glGetUniformLocation(m_program, "SamplerU"), 1);
    glUniform1i(glGetUniformLocation(m_program, "SamplerV"), 2);
    m_rangeLoc = glGetUniformLocation(m_program, "Range");
    return 0;
}

// Returns 1 on success and 0 on failure, unlike Render's 0 and -1. Each way out must move m_state
// off STATE_INITIALISING, or the destructor would wait forever.
int CYUVDrawer::Init(XGL::CRenderView* view, int width, int height) {
    XLOG_TRACE("CYUVDrawer Init Start!\n");
    m_state = STATE_INITIALISING;
    if (view != m_view.Get()) m_view.Reset(view);
    if (!m_view || width < 2 || height < 2 || width > 8192 || height > 8192) {
        XLOG_ERROR("CYUVDrawer Init: no view or bad size %dx%d\n", width, height);
        m_state = STATE_NOT_READY;
        return 0;
    }
    m_scale = m_view->Scale();
    if (!m_ctx.Valid() && m_ctx.Create() != XGL::XGL_OK) {
        Uninit();
        m_state = STATE_NOT_READY;
        return 0;
    }
    int ok = 0;
    {
        // The enclosing braces end cur before a failing Init reaches Uninit, which makes its own
        // CGLCurrent on the same context.
        XGL::CGLCurrent cur(m_ctx, m_view.Get());
        if (cur.Ok()) {
            // A repeated Init keeps its valid context, so the earlier textures and program are
            // deleted before their names are overwritten and lost.
            DeleteGLObjectsCurrent();
            glGenTextures(3, m_tex);
            if (m_tex[0] && m_tex[1] && m_tex[2]) {
                for (int i = 0; i < 3; i++) {
                    glActiveTexture(GL_TEXTURE0 + i);
                    glBindTexture(GL_TEXTURE_2D, m_tex[i]);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
                }
            } else {
                XLOG_TRACE("<<<<<<<<<<<<纹理创建失败!>>>>>>>>>>>>");
            }
            if (BuildProgram() == 0) {
                m_texW = width;
                m_texH = height;
                ok = m_tex[0] && m_tex[1] && m_tex[2] &&
                     SetTextureStorage(LAYOUT_PICTURE, width, height) == 0;
                if (!ok) XLOG_ERROR("CYUVDrawer: texture storage %dx%d failed\n", width, height);
            }
        }
    }
    if (!ok) {
        Uninit();
        m_state = STATE_NOT_READY;
        return 0;
    }
    m_state = STATE_READY;
    XLOG_TRACE("YUVDraw init finish!\n");
    return 1;
}

// Planes must be tightly packed: width bytes per luma row and width / 2 per chroma row. Returns 0
// once presented, otherwise -1.
int CYUVDrawer::Render(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width,
                       int height, int colourRange) {
    if (m_state.load() != STATE_READY) {
        XLOG_TRACE("CYUVDrawer::render00000000000000000000\n");
        return -1;
    }
    if (!y || !u || !v || width != m_texW || height != m_texH) return -1;
    // View sizes in points become pixels here. In the test below a 1920x1080 picture (2073600
    // pixels) is scaled for a 960x540 view, as 518400 * 2 fits, but not for 1600x900, where
    // 1440000 * 2 does not. ScaleToView stands last so that it runs only when the cheap tests
    // pass; if it fails, the unscaled picture is uploaded instead.
    const int viewW = m_view->WidthPt() * m_scale, viewH = m_view->HeightPt() * m_scale;
    // Scaling on the CPU pays where the view has at most half the picture's pixels.
    const bool toView = m_cpuScaling && width % 2 == 0 && height % 2 == 0 && viewW >= 2 && viewH >= 2 &&
                        (int64_t)viewW * viewH * 2 <= (int64_t)width * height &&
                        ScaleToView(y, u, v, width, height, viewW, viewH);
    XGL::CGLCurrent cur(m_ctx, m_view.Get());
    if (!cur.Ok()) return -1;
    const int layout = toView ? LAYOUT_VIEW : LAYOUT_PICTURE;
    const int texW = toView ? viewW : width, texH = toView ? viewH : height;
    // Covers a resized view as well as a switch between scaled and unscaled upload;
    // glTexSubImage2D below can only fill storage that already has the right size.
    if ((layout != m_layout || texW != m_storeW || texH != m_storeH) &&
        SetTextureStorage(layout, texW, texH) != 0)
        return -1;
    // Rows carry no padding. With the default alignment of 4, a 33-byte chroma row would be read
    // as 36 bytes and the picture would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const uint8_t* planes[3] = {y, u, v};
    int sizes[3][2] = {{width, height}, {width / 2, height / 2}, {width / 2, height / 2}};
    if (toView) {
        // m_scaled holds Y, U and V one after another, each at the full view size, so chroma is no
        // longer halved.
        const size_t n = (size_t)viewW * viewH;
        for (int i = 0; i < 3; i++) {
            planes[i] = m_scaled.data() + n * i;
            sizes[i][0] = viewW;
            sizes[i][1] = viewH;
        }
    }
    for (int i = 0; i < 3; i++) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, m_tex[i]);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, sizes[i][0], sizes[i][1], GL_LUMINANCE,
                        GL_UNSIGNED_BYTE, planes[i]);
    }
    glViewport(0, 0, m_view->WidthPt() * m_scale, m_view->HeightPt() * m_scale);
    glUseProgram(m_program);
    // Limited range maps luma 16..235 to 0..1, as (235 - 16) / 219 = 1, and chroma 16..240 to
    // -0.5..0.5, as (240 - 128) / 224 = 0.5.
    if (colourRange == TESKSDK_LIB::COLOUR_RANGE_LIMITED)
        glUniform4f(m_rangeLoc, 16.0f / 255, 255.0f / 219, 128.0f / 255, 255.0f / 224);
    else
        glUniform4f(m_rangeLoc, 0.0f, 1.0f, 0.5f, 1.0f);
    // With a buffer bound, glVertexAttribPointer would take the array addresses below as offsets
    // into that buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kVertices);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, kTexCoords);
    glEnableVertexAttribArray(1);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    return m_view->Present() == XGL::XGL_OK ? 0 : -1;
}

// Needs a current context and existing textures. The zero buffer has luma size, which is also
// enough for the chroma planes.
int CYUVDrawer::SetTextureStorage(int layout, int w, int h) {
    // The picture's planes are sampled between texels; planes already at the view's size
    // are read one texel per pixel, where the nearest texel is exactly what linear gives.
    const GLint filter = layout == LAYOUT_VIEW ? GL_NEAREST : GL_LINEAR;
    const int cw = layout == LAYOUT_VIEW ? w : w / 2, ch = layout == LAYOUT_VIEW ? h : h / 2;
    const int sizes[3][2] = {{w, h}, {cw, ch}, {cw, ch}};
    const std::vector<uint8_t> zero((size_t)w * h, 0);  // once per size: storage starts black
    while (glGetError() != GL_NO_ERROR) {
    }  // only this call's errors count below
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int i = 0; i < 3; i++) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, m_tex[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, sizes[i][0], sizes[i][1], 0, GL_LUMINANCE,
                     GL_UNSIGNED_BYTE, zero.data());
    }
    if (glGetError() != GL_NO_ERROR) {
        // No accepted picture or view has size 0, so the next Render sees a mismatch and allocates
        // again.
        m_storeW = m_storeH = 0;
        return -1;
    }
    m_layout = layout;
    m_storeW = w;
    m_storeH = h;
    return 0;
}

bool CYUVDrawer::ScaleToView(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width,
                             int height, int viewW, int viewH) {
    // Each plane alone, as an image of its own, to the view's full size: planes keep their
    // centres where the GPU's sampling puts them, and chroma is then read one texel per pixel
    // like luma. Area for luma costs half the full bilinear; fast bilinear would be cheaper
    // still but drifts by pixels on widths such as 65.
    m_sws = sws_getCachedContext(m_sws, width, height, AV_PIX_FMT_GRAY8, viewW, viewH,
                                 AV_PIX_FMT_GRAY8, SWS_AREA, nullptr, nullptr, nullptr);
    // Chroma differs from luma in source size and filter. One shared cached context would be
    // rebuilt at each switch between them, so each kind keeps its own.
    m_swsChroma = sws_getCachedContext(m_swsChroma, width / 2, height / 2, AV_PIX_FMT_GRAY8, viewW,
                                       viewH, AV_PIX_FMT_GRAY8, SWS_BILINEAR, nullptr,
                                       nullptr, nullptr);
    if (!m_sws || !m_swsChroma) return false;
    const size_t n = (size_t)viewW * viewH;
    if (m_scaled.size() != n * 3) m_scaled.resize(n * 3);
    const uint8_t* src[3] = {y, u, v};
    const int srcStride[3] = {width, width / 2, width / 2};
    const int srcH[3] = {height, height / 2, height / 2};
    for (int i = 0; i < 3; i++) {
        uint8_t* dst = m_scaled.data() + n * i;
        // The destination stride is viewW, giving the unpadded rows that the upload expects.
        // sws_scale returns the rows written, so any count but viewH is a failure.
        if (sws_scale(i ? m_swsChroma : m_sws, &src[i], &srcStride[i], 0, srcH[i], &dst, &viewW) !=
            viewH)
            return false;
    }
    return true;
}

// The context that owns the objects must be current. Zeroing the names lets it be called again
// without deleting anything twice.
void CYUVDrawer::DeleteGLObjectsCurrent() {
    if (m_tex[0] || m_tex[1] || m_tex[2]) glDeleteTextures(3, m_tex);
    m_tex[0] = m_tex[1] = m_tex[2] = 0;
    if (m_program) glDeleteProgram(m_program);
    m_program = 0;
    m_rangeLoc = -1;
}

void CYUVDrawer::Uninit() {
    if (m_ctx.Valid()) {
        {
            XGL::CGLCurrent cur(m_ctx, nullptr);
            if (cur.Ok()) DeleteGLObjectsCurrent();
        }
        m_ctx.Destroy();
    }
    // Cleared even if the context could not be made current, since the names mean nothing once it
    // is destroyed.
    m_tex[0] = m_tex[1] = m_tex[2] = 0;
    m_program = 0;
    m_texW = m_texH = 0;
    m_storeW = m_storeH = 0;
    m_layout = LAYOUT_PICTURE;
    // When Init calls this to clean up, the state stays STATE_INITIALISING until Init sets it, so
    // a waiting destructor cannot run on too early.
    if (m_state.load() != STATE_INITIALISING) m_state = STATE_NOT_READY;
}
