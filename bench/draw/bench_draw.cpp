// Cost of drawing one 1080p I420 picture with the YUV renderer (make current, upload the
// three planes, convert and draw, finish, release) against two baselines measured in the same
// run on the same GL: uploading the same three planes alone, and the least any display of an
// I420 picture costs here (those uploads plus one draw over the same view sampling the three
// planes as the renderer does, without the conversion, the context switch or the present).
// Rounds alternate between the three so machine load hits them alike; medians are compared.
#include <GLES2/gl2.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "BenchReport.h"
#include "media/CYUVDrawer.h"
#include "media/gl/COffscreenGL.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

std::vector<uint8_t> MakePicture(int w, int h, int seed) {
    std::vector<uint8_t> b((size_t)w * h * 3 / 2);
    for (size_t i = 0; i < b.size(); i++) b[i] = (uint8_t)((i * 7 + seed * 13) >> 3);
    return b;
}

// Three plane textures and a one-texture program in a context of its own.
struct Baseline {
    int w, h;
    GLuint tex[3] = {0, 0, 0};
    GLuint program = 0;
    bool ready = false;

    Baseline(int w, int h) : w(w), h(h) {
        glGenTextures(3, tex);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (int i = 0; i < 3; i++) {
            glBindTexture(GL_TEXTURE_2D, tex[i]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, PW(i), PH(i), 0, GL_LUMINANCE,
                         GL_UNSIGNED_BYTE, nullptr);
        }
        const char* vs = "attribute vec4 p;varying mediump vec2 t;"
                         "void main(){gl_Position=p;t=vec2(p.x*0.5+0.5,0.5-p.y*0.5);}";
        // The three planes sampled as the renderer samples them, shown without conversion.
        const char* fs = "varying mediump vec2 t;uniform sampler2D y;uniform sampler2D u;"
                         "uniform sampler2D v;void main(){gl_FragColor=vec4(texture2D(y,t).r,"
                         "texture2D(u,t).r,texture2D(v,t).r,1.0);}";
        GLuint v = glCreateShader(GL_VERTEX_SHADER), f = glCreateShader(GL_FRAGMENT_SHADER);
        glShaderSource(v, 1, &vs, nullptr);
        glShaderSource(f, 1, &fs, nullptr);
        glCompileShader(v);
        glCompileShader(f);
        program = glCreateProgram();
        glAttachShader(program, v);
        glAttachShader(program, f);
        glBindAttribLocation(program, 0, "p");
        glLinkProgram(program);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        ready = linked == GL_TRUE;
        glDeleteShader(v);
        glDeleteShader(f);
        glUseProgram(program);
        glUniform1i(glGetUniformLocation(program, "y"), 0);
        glUniform1i(glGetUniformLocation(program, "u"), 1);
        glUniform1i(glGetUniformLocation(program, "v"), 2);
    }
    int PW(int i) const { return i ? w / 2 : w; }
    int PH(int i) const { return i ? h / 2 : h; }
    void Upload(const uint8_t* b) {
        const uint8_t* planes[3] = {b, b + w * h, b + w * h * 5 / 4};
        for (int i = 0; i < 3; i++) {
            glActiveTexture(GL_TEXTURE0 + i);
            glBindTexture(GL_TEXTURE_2D, tex[i]);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, PW(i), PH(i), GL_LUMINANCE, GL_UNSIGNED_BYTE,
                            planes[i]);
        }
    }
    void Draw(int viewW, int viewH) {
        static const GLfloat quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        glViewport(0, 0, viewW, viewH);
        glUseProgram(program);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
        glEnableVertexAttribArray(0);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
};

} // namespace

int main(int argc, char** argv) {
    const int w = 1920, h = 1080;
    int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
    int viewW = argc > 2 ? std::atoi(argv[2]) : 1920, viewH = argc > 3 ? std::atoi(argv[3]) : 1080;
    bench::Report report;
    report.SetLabelWidth(44);
    if (rounds < 1 || viewW < 1 || viewH < 1) {
        report.Fail("draw benchmark", "no rounds or no view to measure");
        return report.Finish("draw benchmark");
    }
    std::vector<uint8_t> pics[2] = {MakePicture(w, h, 1), MakePicture(w, h, 2)};

    XGL::COffscreenGL gl(viewW, viewH);
    XGL::CRenderView* view = XGL::CRenderView::CreatePbuffer(viewW, viewH, 1);
    if (!gl.Ok() || !view) {
        report.Fail("draw benchmark", "no GL context or view");
        return report.Finish("draw benchmark");
    }
    view->AddRef();
    Baseline base(w, h);
    CYUVDrawer d;
    if (!base.ready || d.Init(view, w, h) != 1) {
        report.Fail("draw benchmark", base.ready ? "renderer not ready" : "baseline program did not link");
        view->Release();
        return report.Finish("draw benchmark");
    }
    std::vector<double> upload, plain, render;
    // Every draw is checked, the baselines' too: one that returns early or raises a GL error
    // costs nothing and would flatter the ratio.
    int failedDraws = 0, failedBase = 0;
    for (int r = 0; r < rounds + 2; r++) {
        const uint8_t* b = pics[r & 1].data();
        auto t0 = Clock::now();
        base.Upload(b);
        glFinish();
        double up = Ms(t0);
        t0 = Clock::now();
        base.Upload(b);
        base.Draw(viewW, viewH);
        glFinish();
        double pl = Ms(t0);
        if (glGetError() != GL_NO_ERROR) failedBase++;
        t0 = Clock::now();
        int rc = d.Render(b, b + w * h, b + w * h * 5 / 4, w, h, 0);  // finishes before it returns
        double dr = Ms(t0);
        if (rc != 0 || glGetError() != GL_NO_ERROR) failedDraws++;
        if (r < 2) continue;  // warm-up
        upload.push_back(up);
        plain.push_back(pl);
        render.push_back(dr);
    }
    d.Uninit();
    view->Release();

    const double up = bench::Median(upload), pl = bench::Median(plain), dr = bench::Median(render);
    const char* renderer = (const char*)glGetString(GL_RENDERER);
    std::printf("draw benchmark: %dx%d I420 pictures into a %dx%d view on %s, %d rounds, median ms\n",
                w, h, viewW, viewH, renderer ? renderer : "?", rounds);
    const std::string drawFailure =
        failedDraws ? std::to_string(failedDraws) + " of " + std::to_string(rounds + 2) + " renderer draws failed" : "";
    const std::string baseFailure =
        failedBase ? std::to_string(failedBase) + " of " + std::to_string(rounds + 2) + " baseline draws failed" : "";
    report.Value("upload three planes", up, "ms", baseFailure);
    report.Value("upload + plain draw sampling three planes", pl, "ms", baseFailure);
    report.Value("YUV renderer (per picture, all included)", dr, "ms", drawFailure);
    char detail[96];
    // On a software rasteriser the fragment work dwarfs the copy, so the first ratio is
    // reported without a goal; the renderer's own overhead is judged against a plain draw.
    std::snprintf(detail, sizeof detail, "%.2f ms vs %.2f ms", dr, up);
    report.Ratio("render / upload", dr, up, bench::InformationOnly("fragment work dominates on a software GL"), detail,
                 !drawFailure.empty() ? drawFailure : baseFailure);
    std::snprintf(detail, sizeof detail, "%.2f ms vs %.2f ms", dr, pl);
    report.Ratio("render / (upload + plain draw)", dr, pl, bench::AtMost(1.25), detail,
                 !drawFailure.empty() ? drawFailure : baseFailure);
    return report.Finish("draw benchmark");
}
