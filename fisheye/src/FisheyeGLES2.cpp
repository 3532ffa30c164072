#include <GLES2/gl2.h>
#include <cstring>
#include <string>
#include "fisheye/FisheyeRenderer.h"

namespace fisheye {

namespace {

const char kVertex[] =
    "attribute vec4 a_vPosition;attribute vec2 a_vTexCoord;uniform mat4 u_mTransformMatrix;"
    "varying vec2 v_vTexCoord;"
    "void main(){gl_Position = u_mTransformMatrix * a_vPosition;v_vTexCoord = a_vTexCoord;}";

// Mesh types: the texel counts only inside the picture and within R + 1 pixels of the lens
// centre; outside, Y is 0 and U, V 0.5, which is black.
// Mesh types: the texel counts only inside the picture and within R + 1 pixels of the lens
// centre; outside, Y is 0 and U, V 0.5, which the colour matrix turns into opaque black.
const char kMeshMask[] =
    "precision mediump float;varying vec2 v_vTexCoord;uniform sampler2D u_sTexture0;"
    "uniform vec2 u_vInSize;uniform vec2 u_vCenter;"
    "float Valid(vec2 t){vec2 d = t * u_vInSize - u_vCenter;vec2 e = abs(t - 0.5);"
    "return (1.0 - step(1.0, dot(d, d))) * step(max(e.x, e.y), 0.5);}";
const char kMeshI420[] =
    "uniform sampler2D u_sTexture1;uniform sampler2D u_sTexture2;uniform mat4 u_mColorMatrix;"
    "void main(){vec4 yuv = vec4(texture2D(u_sTexture0, v_vTexCoord).r, texture2D(u_sTexture1, v_vTexCoord).r,"
    "texture2D(u_sTexture2, v_vTexCoord).r, 1.0);"
    "gl_FragColor = vec4((u_mColorMatrix * yuv).rgb * Valid(v_vTexCoord), 1.0);}";
const char kMeshRGBA[] =
    "void main(){gl_FragColor = texture2D(u_sTexture0, v_vTexCoord) * Valid(v_vTexCoord);}";

const char kBandCommon[] =
    "precision highp float;varying vec2 v_vTexCoord;uniform sampler2D u_sTexture0;"
    "uniform mat3 u_mat;uniform float u_fCamZ;uniform float u_fRatio;uniform vec2 u_vOAR;"
    "uniform vec3 u_vH;uniform float u_fValidH;"
    "vec2 GetSourcePoint(vec2 t){vec2 d = (2.0 * t - 1.0) * u_vOAR * u_fRatio;"
    "float a = dot(d, d);float c = u_fCamZ;"
    "float z = (a * c - sqrt(max(a - a * c + 1.0, 0.0))) / (a + 1.0);"
    "vec3 p = u_mat * vec3((c - z) * d, z);"
    "float theta = 1.570796327 - atan(p.y, p.x);"
    "float sigma = atan(p.z, sqrt(p.x * p.x + p.y * p.y));"
    "return vec2(mod(theta * 0.159154943, 1.0), ((sigma * 0.318309886 + 0.5) * u_vH.x - u_vH.y) / u_vH.z);}"
    "float IsValid(vec2 s){return step(abs(s.x - 0.5), 0.5) * step(0.0, s.y) * step(s.y, u_fValidH);}";
const char kBandI420[] =
    "uniform sampler2D u_sTexture1;uniform sampler2D u_sTexture2;uniform mat4 u_mColorMatrix;"
    "void main(){vec2 s = GetSourcePoint(v_vTexCoord);"
    "vec4 yuv = vec4(texture2D(u_sTexture0, s).r, texture2D(u_sTexture1, s).r, texture2D(u_sTexture2, s).r, 1.0);"
    "gl_FragColor = (u_mColorMatrix * yuv) * IsValid(s);}";
const char kBandRGBA[] =
    "void main(){vec2 s = GetSourcePoint(v_vTexCoord);gl_FragColor = texture2D(u_sTexture0, s) * IsValid(s);}";

struct GLState {
    GLuint program = 0;
    std::string source;
    int format = -1;
    int count = 1;
    GLuint tex[3] = {0, 0, 0};
    GLuint bound[3] = {0, 0, 0};
    GLint aPos = -1, aTex = -1, uTransform = -1, uColour = -1, uInSize = -1, uCenter = -1;
    GLint uMat = -1, uCamZ = -1, uRatio = -1, uOAR = -1, uH = -1, uValidH = -1;
};

GLState& St(FisheyeRenderer& r) { return *static_cast<GLState*>(r.glState); }

GLuint Compile(GLenum type, const std::string& text) {
    GLuint s = glCreateShader(type);
    if (!s) return 0;
    const char* p = text.c_str();
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Full-range colour matrix, or the same applied after stretching limited-range codes.
void ColourMatrix(const FisheyeRenderer& r, float out[16]) {
    std::memcpy(out, r.colour, sizeof r.colour);
    if (r.colourRange != 1) return;
    const float ys = 255.0f / 219, cs = 255.0f / 224;
    // S maps (Y, U, V, 1) to full-range codes: Y' = ys Y - ys 16/255, C' = cs (C - 128/255) + 0.5.
    const float S[16] = {ys, 0, 0, 0, 0, cs, 0, 0, 0, 0, cs, 0,
                         -ys * 16 / 255, 0.5f - cs * 128 / 255, 0.5f - cs * 128 / 255, 1};
    for (int c = 0; c < 4; c++)
        for (int rr = 0; rr < 4; rr++) {
            float s = 0;
            for (int k = 0; k < 4; k++) s += r.colour[k * 4 + rr] * S[c * 4 + k];
            out[c * 4 + rr] = s;
        }
}

class GLES2 : public IFisheyeGL {
public:
    int64_t Create(FisheyeRenderer& r) override {
        r.glState = new GLState();
        glEnable(GL_DEPTH_TEST);
        r.inFormat = 1;
        return SelectProgram(r);
    }

    int64_t SelectProgram(FisheyeRenderer& r) override {
        GLState& g = St(r);
        bool band = r.type == 7 || r.type == 8;
        int format = r.inFormat == 0 ? 0 : 1;
        std::string fs = band ? std::string(kBandCommon) + (format == 0 ? kBandI420 : kBandRGBA)
                              : std::string(kMeshMask) + (format == 0 ? kMeshI420 : kMeshRGBA);
        if (g.program && g.format == format && g.source == fs) return 0;
        if (g.program) glDeleteProgram(g.program);
        g.program = 0;
        g.source.clear();
        GLuint v = Compile(GL_VERTEX_SHADER, kVertex), f = v ? Compile(GL_FRAGMENT_SHADER, fs) : 0;
        if (!v || !f) {
            if (v) glDeleteShader(v);
            return FISHEYE_E_SHADER;
        }
        GLuint p = glCreateProgram();
        glAttachShader(p, v);
        glAttachShader(p, f);
        glLinkProgram(p);
        glDeleteShader(v);
        glDeleteShader(f);
        GLint ok = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        if (!ok) {
            glDeleteProgram(p);
            return FISHEYE_E_SHADER;
        }
        g.count = format == 0 ? 3 : 1;
        GLint prev = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &prev);
        glUseProgram(p);
        const char* samplers[3] = {"u_sTexture0", "u_sTexture1", "u_sTexture2"};
        for (int i = g.count - 1; i >= 0; i--) {
            GLint loc = glGetUniformLocation(p, samplers[i]);
            if (loc < 0) {
                glUseProgram(prev);
                glDeleteProgram(p);
                return FISHEYE_E_INVALID_ARG;
            }
            glUniform1i(loc, i);
        }
        glUseProgram(prev);
        g.program = p;
        g.source = fs;
        g.format = format;
        g.aPos = glGetAttribLocation(p, "a_vPosition");
        g.aTex = glGetAttribLocation(p, "a_vTexCoord");
        g.uTransform = glGetUniformLocation(p, "u_mTransformMatrix");
        g.uColour = glGetUniformLocation(p, "u_mColorMatrix");
        g.uInSize = glGetUniformLocation(p, "u_vInSize");
        g.uCenter = glGetUniformLocation(p, "u_vCenter");
        g.uMat = glGetUniformLocation(p, "u_mat");
        g.uCamZ = glGetUniformLocation(p, "u_fCamZ");
        g.uRatio = glGetUniformLocation(p, "u_fRatio");
        g.uOAR = glGetUniformLocation(p, "u_vOAR");
        g.uH = glGetUniformLocation(p, "u_vH");
        g.uValidH = glGetUniformLocation(p, "u_fValidH");
        return 0;
    }

    int64_t Upload(FisheyeRenderer& r) override {
        GLState& g = St(r);
        int count = r.inFormat == 0 ? 3 : 1;
        GLint prevTex = 0, prevAlign = 4;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &prevTex);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &prevAlign);
        for (int i = 0; i < count; i++) {
            if (g.tex[i]) continue;
            glGenTextures(1, &g.tex[i]);
            glBindTexture(GL_TEXTURE_2D, g.tex[i]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        if (r.inBuffer && r.inW > 0 && r.inH > 0) {
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            int W = r.inW, H = r.inH;
            const unsigned char* b = r.inBuffer;
            if (r.inFormat == 0) {
                const unsigned char* planes[3] = {b, b + (size_t)W * H, b + (size_t)W * H * 5 / 4};
                int sizes[3][2] = {{W, H}, {W / 2, H / 2}, {W / 2, H / 2}};
                for (int i = 0; i < 3; i++) {
                    glBindTexture(GL_TEXTURE_2D, g.tex[i]);
                    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, sizes[i][0], sizes[i][1], 0,
                                 GL_LUMINANCE, GL_UNSIGNED_BYTE, planes[i]);
                }
            } else {
                glBindTexture(GL_TEXTURE_2D, g.tex[0]);
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, b);
            }
        }
        for (int i = 0; i < 3; i++) g.bound[i] = g.tex[i];
        glPixelStorei(GL_UNPACK_ALIGNMENT, prevAlign);
        glBindTexture(GL_TEXTURE_2D, prevTex);
        return 0;
    }

    void DrawMesh(GLState& g, const float* pos, const float* tex, const uint16_t* idx, int count) {
        glVertexAttribPointer(g.aPos, 3, GL_FLOAT, GL_FALSE, 0, pos);
        glVertexAttribPointer(g.aTex, 2, GL_FLOAT, GL_FALSE, 0, tex);
        glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, idx);
    }

    int64_t Draw(FisheyeRenderer& r) override {
        GLState& g = St(r);
        if (!g.program) return FISHEYE_E_SHADER;
        // What the caller had, to give back.
        GLint unit = 0, texBinding = 0, viewport[4], scissorBox[4], program = 0, arrayBuf = 0, elemBuf = 0;
        GLfloat clear[4];
        glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texBinding);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuf);
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elemBuf);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        bool scissorWasOn = glIsEnabled(GL_SCISSOR_TEST);
        if (!scissorWasOn) glEnable(GL_SCISSOR_TEST);

        glScissor(r.vpX, r.vpY, r.vpW, r.vpH);
        glViewport(r.vpX, r.vpY, r.vpW, r.vpH);
        Upload(r);  // the caller may have new pixels in the same buffer
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (int i = 0; i < g.count; i++) {
            glActiveTexture(GL_TEXTURE0 + i);
            glBindTexture(GL_TEXTURE_2D, g.bound[i]);
        }
        FisheyeMesh_Rebuild(r);

        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glUseProgram(g.program);
        if (g.uColour >= 0) {
            float m[16];
            ColourMatrix(r, m);
            glUniformMatrix4fv(g.uColour, 1, GL_FALSE, m);
        }
        glUniformMatrix4fv(g.uTransform, 1, GL_FALSE, r.type == 6 ? r.mvp6 : r.transform);
        if (g.uInSize >= 0) glUniform2fv(g.uInSize, 1, r.maskInSize);
        if (g.uCenter >= 0) glUniform2fv(g.uCenter, 1, r.maskCenter);
        if (g.uMat >= 0) {
            glUniformMatrix3fv(g.uMat, 1, GL_FALSE, r.band.mat);
            glUniform1f(g.uCamZ, r.band.camZ);
            glUniform1f(g.uRatio, r.band.ratio);
            glUniform2fv(g.uOAR, 1, r.band.oar);
            glUniform3fv(g.uH, 1, r.band.vH);
            glUniform1f(g.uValidH, r.band.validH);
        }
        glEnableVertexAttribArray(g.aPos);
        glEnableVertexAttribArray(g.aTex);
        const int gridCount = FisheyeRenderer::kGridIndices;
        switch (r.type) {
        case 0:
        case 7:
        case 8:
            DrawMesh(g, r.quadPos, r.quadTex, r.quadIndex, 6);
            break;
        case 2:
        case 3:
            if (r.mount == 0) {
                DrawMesh(g, r.gridPos.data(), r.gridTex.data(), r.gridIndex.data(), gridCount);
            } else if (r.type == 2) {
                int x = r.vpX - r.offsetPixels;
                glViewport(x, r.vpY, r.vpW, r.vpH);
                DrawMesh(g, r.gridPos.data(), r.gridTex.data(), r.gridIndex.data(), gridCount);
                if (x != 0) {
                    glViewport(x + r.vpW, r.vpY, r.vpW, r.vpH);
                    DrawMesh(g, r.gridPos.data(), r.gridTex.data(), r.gridIndex.data(), gridCount);
                }
                glViewport(r.vpX, r.vpY, r.vpW, r.vpH);
            } else {
                int x = r.vpX - r.offsetPixels, w = r.vpW, h = r.vpH;
                int strips[2][2] = {{r.mount == 2 ? x - w : x, r.vpY},
                                    {r.mount == 2 ? x : x - w, r.vpY + h / 2}};
                for (auto& s : strips) {
                    glViewport(s[0], s[1], 2 * w, h / 2);
                    DrawMesh(g, r.gridPos.data(), r.gridTex.data(), r.gridIndex.data(), gridCount);
                    if (s[0] != 0) {
                        glViewport(s[0] + 2 * w, s[1], 2 * w, h / 2);
                        DrawMesh(g, r.gridPos.data(), r.gridTex.data(), r.gridIndex.data(), gridCount);
                    }
                }
                glViewport(r.vpX, r.vpY, r.vpW, r.vpH);
            }
            break;
        case 6:
            if (r.flatDisc)
                DrawMesh(g, r.quadPos, r.discTex, r.quadIndex, 6);
            else
                DrawMesh(g, r.hemiPos.data(), r.hemiTex.data(), r.hemiIndex.data(),
                         FisheyeRenderer::kHemiIndices);
            break;
        default:  // 1, 4, 5
            DrawMesh(g, r.gridPos.data(), r.gridTex.data(), r.gridIndex.data(), gridCount);
            break;
        }
        glDisableVertexAttribArray(g.aPos);
        glDisableVertexAttribArray(g.aTex);

        glUseProgram(program);
        glBindBuffer(GL_ARRAY_BUFFER, arrayBuf);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, elemBuf);
        glActiveTexture(unit);
        glBindTexture(GL_TEXTURE_2D, texBinding);
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
        glClearColor(clear[0], clear[1], clear[2], clear[3]);
        if (!scissorWasOn) glDisable(GL_SCISSOR_TEST);
        return 0;
    }

    void Destroy(FisheyeRenderer& r) override {
        if (!r.glState) return;
        GLState& g = St(r);
        if (g.program) glDeleteProgram(g.program);
        for (GLuint& t : g.tex)
            if (t) glDeleteTextures(1, &t);
        delete &g;
        r.glState = nullptr;
    }
};

} // namespace

IFisheyeGL* NewFisheyeGLES2() { return new GLES2(); }

} // namespace fisheye
