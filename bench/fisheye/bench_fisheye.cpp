// Per-frame cost of each dewarp type against two baselines measured in the same run:
//  - drawing the same I420 picture plainly into the same view with the media YUV renderer
//    (the cost of showing the camera's picture at all on this GL), goal <= 1.5x;
//  - FFmpeg's v360 filter turning the same fisheye picture into a comparable rectilinear view
//    on the CPU, goal: the engine at least 10x faster.
// Every GL frame is finished before its time is taken. Medians of the rounds are compared.
#include <GLES2/gl2.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "fisheye/Fisheye.h"
#include "media/CYUVDrawer.h"
#include "media/gl/COffscreenGL.h"
extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::vector<unsigned char> FisheyePicture(int w, int h) {
    std::vector<unsigned char> b((size_t)w * h * 3 / 2);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            double d = std::hypot(x - w / 2.0, y - h / 2.0);
            b[(size_t)y * w + x] = d > w / 2.0 ? 16 : (unsigned char)(60 + ((int)d / 20 % 2) * 120 + (x % 64 < 2) * 60);
        }
    for (size_t i = (size_t)w * h; i < b.size(); i++) b[i] = (unsigned char)(100 + i % 50);
    return b;
}

// The plain picture: the YUV renderer into a view of the output size.
double PlainDraw(const std::vector<unsigned char>& pic, int w, int h, int outW, int outH, int rounds) {
    XGL::CRenderView* view = XGL::CRenderView::CreatePbuffer(outW, outH, 1);
    if (!view) return -1;
    view->AddRef();
    std::vector<double> t;
    {
        CYUVDrawer d;
        if (d.Init(view, w, h) != 1) return -1;
        const unsigned char* b = pic.data();
        for (int r = 0; r < rounds + 2; r++) {
            auto t0 = Clock::now();
            d.Render(b, b + w * h, b + w * h * 5 / 4, w, h, 0);
            if (r >= 2) t.push_back(Ms(t0));
        }
    }
    view->Release();
    return Median(t);
}

// One dewarp type on the current (off-screen) context; moving: the view changes every frame.
double Dewarp(const std::vector<unsigned char>& pic, int w, int h, int outW, int outH, int dewarp,
              int mount, bool moving, int rounds) {
    FisheyeHandle* fh = nullptr;
    if (Fisheye_Initial(&fh, FISHEYE_VERSION) != 0) return -1;
    _FisheyeOption o{};
    o.Flags = 0x40 | 0x80;
    o.MountType = mount;
    o.DewarpType = dewarp;
    Fisheye_SetOption(fh, &o);
    o.Flags = 0x1 | 0x2 | 0x4 | 0x100 | 0x10 | 0x20;
    o.InVPicture = {(uint32_t)w, (uint32_t)h, (uint32_t)w, 0, const_cast<unsigned char*>(pic.data())};
    o.OutVPicture = {(uint32_t)outW, (uint32_t)outH, (uint32_t)outW * 4, 1, nullptr};
    o.OutRoi = {0, 0, outW, outH};
    o.FOVCenter = {w / 2, h / 2};
    o.FOVRadius = (uint32_t)(std::min(w, h) / 2);
    Fisheye_SetOption(fh, &o);
    o.Flags = 0x8;
    o.OutVPicture.Buffer = const_cast<unsigned char*>(pic.data());
    Fisheye_SetOption(fh, &o);
    std::vector<double> t;
    for (int r = 0; r < rounds + 2; r++) {
        auto t0 = Clock::now();
        if (moving) Fisheye_SetPanTiltZoom(fh, 1, 1.0f, 0, 0);
        int64_t st = Fisheye_Draw(fh);
        glFinish();
        if (st != 0) {
            Fisheye_Release(&fh);
            return -1;
        }
        if (r >= 2) t.push_back(Ms(t0));
    }
    Fisheye_Release(&fh);
    return Median(t);
}

// FFmpeg's v360: fisheye (180 degrees) to a flat view of the output size, bilinear.
double V360(const std::vector<unsigned char>& pic, int w, int h, int outW, int outH, int rounds) {
    AVFilterGraph* graph = avfilter_graph_alloc();
    AVFilterContext *src = nullptr, *sink = nullptr;
    char args[256];
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=0:time_base=1/25:pixel_aspect=1/1", w, h);
    if (avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "in", args, nullptr, graph) < 0 ||
        avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph) < 0) {
        avfilter_graph_free(&graph);
        return -1;
    }
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = src;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink;
    std::string chain = "v360=input=fisheye:output=flat:ih_fov=180:iv_fov=180:h_fov=90:v_fov=60:interp=linear:w=" +
                        std::to_string(outW) + ":h=" + std::to_string(outH);
    int rc = avfilter_graph_parse_ptr(graph, chain.c_str(), &inputs, &outputs, nullptr);
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (rc < 0 || avfilter_graph_config(graph, nullptr) < 0) {
        avfilter_graph_free(&graph);
        return -1;
    }
    AVFrame* in = av_frame_alloc();
    in->format = 0;  // yuv420p
    in->width = w;
    in->height = h;
    av_frame_get_buffer(in, 32);
    for (int y = 0; y < h; y++) std::copy_n(&pic[(size_t)y * w], w, in->data[0] + y * in->linesize[0]);
    for (int y = 0; y < h / 2; y++) {
        std::copy_n(&pic[(size_t)w * h + y * (w / 2)], w / 2, in->data[1] + y * in->linesize[1]);
        std::copy_n(&pic[(size_t)w * h * 5 / 4 + y * (w / 2)], w / 2, in->data[2] + y * in->linesize[2]);
    }
    AVFrame* out = av_frame_alloc();
    std::vector<double> t;
    for (int r = 0; r < rounds + 1; r++) {
        in->pts = r;
        auto t0 = Clock::now();
        if (av_buffersrc_add_frame_flags(src, in, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) break;
        if (av_buffersink_get_frame(sink, out) < 0) break;
        if (r >= 1) t.push_back(Ms(t0));
        av_frame_unref(out);
    }
    av_frame_free(&out);
    av_frame_free(&in);
    avfilter_graph_free(&graph);
    return t.empty() ? -1 : Median(t);
}

} // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    const int w = 1440, h = 1440, outW = 1280, outH = 720;
    std::vector<unsigned char> pic = FisheyePicture(w, h);
    XGL::COffscreenGL gl(outW, outH);
    if (!gl.Ok()) {
        std::printf("fisheye benchmark: no GL context, FAIL\n");
        return 1;
    }
    double plain = PlainDraw(pic, w, h, outW, outH, rounds);
    double v360 = V360(pic, w, h, outW, outH, std::max(3, rounds / 4));
    const int bandW = 1536, bandH = 784;
    std::vector<unsigned char> band = FisheyePicture(bandW, bandH);
    double plainBand = PlainDraw(band, bandW, bandH, outW, outH, rounds);
    const char* renderer = (const char*)glGetString(GL_RENDERER);
    std::printf("fisheye benchmark: %dx%d I420 fisheye (band %dx%d) into %dx%d on %s, %d rounds, median ms\n",
                w, h, bandW, bandH, outW, outH, renderer ? renderer : "?", rounds);
    std::printf("%-34s %9.2f\n", "plain YUV draw (baseline)", plain);
    std::printf("%-34s %9.2f\n", "plain YUV draw of the band", plainBand);
    std::printf("%-34s %9.2f\n", "FFmpeg v360 fisheye->flat (CPU)", v360);
    const char* names[] = {"ptz", "panorama", "double panorama", "fixed 180", "camera distance", "bowl", "band"};
    bool allPass = plain > 0 && v360 > 0;
    std::printf("%-34s %9s %12s %12s\n", "dewarp type (ceiling)", "ms", "vs plain", "v360 / this");
    for (int dewarp = 0; dewarp <= 6; dewarp++)
        for (bool moving : {false, true}) {
            if (moving && dewarp != 0 && dewarp != 4 && dewarp != 5) continue;
            bool isBand = dewarp == 6;
            double ms = isBand ? Dewarp(band, bandW, bandH, outW, outH, dewarp, 1, moving, rounds)
                               : Dewarp(pic, w, h, outW, outH, dewarp, 1, moving, rounds);
            double base = isBand ? plainBand : plain;
            std::string label = std::to_string(dewarp) + " " + names[dewarp] + (moving ? ", moving" : "");
            if (ms <= 0) {
                std::printf("%-34s did not draw, FAIL\n", label.c_str());
                allPass = false;
                continue;
            }
            double vsPlain = ms / base, speedup = v360 / ms;
            bool pass = vsPlain <= 1.5 && speedup >= 10;
            allPass = allPass && pass;
            std::printf("%-34s %9.2f %11.2fx %11.1fx %s\n", label.c_str(), ms, vsPlain, speedup, pass ? "PASS" : "FAIL");
        }
    std::printf("goals: <= 1.50x the plain draw, >= 10x faster than v360: %s\n", allPass ? "PASS" : "FAIL");
    return 0;
}
