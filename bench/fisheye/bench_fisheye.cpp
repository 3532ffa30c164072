// Per-frame cost of each dewarp type against two baselines measured in the same run:
//  - drawing the same I420 picture plainly into the same view with the media YUV renderer
//    (the cost of showing the camera's picture at all on this GL), goal <= 1.5x;
//  - FFmpeg's v360 filter turning the same fisheye picture into a comparable rectilinear view
//    on the CPU, goal: the engine at least 10x faster. On a software GL the filter runs on
//    the processor's vector units and our path on an emulated GPU, so there the ratio is
//    printed for information only.
// Every GL frame is finished before its time is taken. Medians of the rounds are compared.
#include <GLES2/gl2.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include "BenchReport.h"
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
[[maybe_unused]] double Ms(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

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
struct Plain {
    XGL::CRenderView* view = nullptr;
    CYUVDrawer drawer;
    const std::vector<unsigned char>* pic;
    int w, h;
    std::vector<double> times;
    bool ok = true;
    Plain(const std::vector<unsigned char>& p, int w, int h, int outW, int outH) : pic(&p), w(w), h(h) {
        view = XGL::CRenderView::CreatePbuffer(outW, outH, 1);
        if (view) view->AddRef();
    }
    ~Plain() {
        drawer.Uninit();
        if (view) view->Release();
    }
    bool Init() { return view && drawer.Init(view, w, h) == 1; }
    void Frame(bool keep) {
        const unsigned char* b = pic->data();
        auto t0 = Clock::now();
        // A draw that returns early costs nothing and would flatter every ratio.
        if (drawer.Render(b, b + w * h, b + w * h * 5 / 4, w, h, 0) != 0 || glGetError() != GL_NO_ERROR) ok = false;
        if (keep) times.push_back(Ms(t0));
    }
};

// One dewarp type on the current (off-screen) context; moving: the view changes every frame.
struct Dewarp {
    FisheyeHandle* fh = nullptr;
    bool moving;
    bool ok = false;
    std::vector<double> times;
    Dewarp(const std::vector<unsigned char>& pic, int w, int h, int outW, int outH, int dewarp, int mount,
           bool moving)
        : moving(moving) {
        if (Fisheye_Initial(&fh, FISHEYE_VERSION) != 0) return;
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
        ok = Fisheye_SetOption(fh, &o) == 0;
    }
    ~Dewarp() {
        if (fh) Fisheye_Release(&fh);
    }
    void Frame(bool keep) {
        if (!ok) return;
        auto t0 = Clock::now();
        if (moving) Fisheye_SetPanTiltZoom(fh, 1, 1.0f, 0, 0);
        ok = Fisheye_Draw(fh) == 0;
        glFinish();
        if (glGetError() != GL_NO_ERROR) ok = false;
        if (keep) times.push_back(Ms(t0));
    }
};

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
    return t.empty() ? -1 : bench::Median(t);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    const int w = 1440, h = 1440, outW = 1280, outH = 720, bandW = 1536, bandH = 784;
    bench::Report report;
    report.SetLabelWidth(40);
    if (rounds < 1) {
        report.Fail("fisheye benchmark", "no rounds to measure: " + std::to_string(rounds));
        return report.Finish("fisheye benchmark");
    }
    std::vector<unsigned char> pic = FisheyePicture(w, h), band = FisheyePicture(bandW, bandH);
    XGL::COffscreenGL gl(outW, outH);
    if (!gl.Ok()) {
        report.Fail("fisheye benchmark", "no GL context");
        return report.Finish("fisheye benchmark");
    }
    double v360 = V360(pic, w, h, outW, outH, std::max(3, rounds / 2));
    Plain plain(pic, w, h, outW, outH), plainBand(band, bandW, bandH, outW, outH);
    if (!plain.Init() || !plainBand.Init()) {
        report.Fail("fisheye benchmark", "plain renderer not ready");
        return report.Finish("fisheye benchmark");
    }
    const char* names[] = {"ptz", "panorama", "double panorama", "fixed 180", "camera distance", "bowl", "band"};
    struct Case {
        int dewarp;
        bool moving;
        std::unique_ptr<Dewarp> d;
    };
    std::vector<Case> cases;
    for (int dewarp = 0; dewarp <= 6; dewarp++)
        for (bool moving : {false, true}) {
            bool isBand = dewarp == 6;
            cases.push_back({dewarp, moving,
                             std::make_unique<Dewarp>(isBand ? band : pic, isBand ? bandW : w,
                                                      isBand ? bandH : h, outW, outH, dewarp, 1, moving)});
        }
    // Rounds alternate between every measurement so machine load falls on all alike.
    for (int r = 0; r < rounds + 2; r++) {
        bool keep = r >= 2;
        plain.Frame(keep);
        plainBand.Frame(keep);
        for (auto& c : cases) c.d->Frame(keep);
    }
    const double base = bench::Median(plain.times), baseBand = bench::Median(plainBand.times);
    const char* renderer = (const char*)glGetString(GL_RENDERER);
    std::string rs = renderer ? renderer : "";
    bool softwareGL = rs.find("llvmpipe") != std::string::npos || rs.find("softpipe") != std::string::npos ||
                      rs.find("SwiftShader") != std::string::npos || rs.find("swrast") != std::string::npos;
    std::printf("fisheye benchmark: %dx%d I420 fisheye (band %dx%d) into %dx%d on %s, %d rounds, median ms\n",
                w, h, bandW, bandH, outW, outH, renderer ? renderer : "?", rounds);
    const std::string plainFailed = "a plain draw failed";
    report.Value("plain YUV draw (baseline)", base, "ms", plain.ok ? "" : plainFailed);
    report.Value("plain YUV draw of the band (baseline)", baseBand, "ms", plainBand.ok ? "" : plainFailed);
    report.Value("FFmpeg v360 fisheye->flat (CPU)", v360, "ms", v360 > 0 ? "" : "the v360 filter did not run");
    // On a software GL the filter runs on the processor's vector units and our path on an
    // emulated GPU: the comparison is information there.
    const bench::Goal vsV360 = softwareGL ? bench::InformationOnly("software GL") : bench::AtLeast(10);
    char detail[96];
    for (auto& c : cases) {
        const std::string label = std::to_string(c.dewarp) + " " + names[c.dewarp] + (c.moving ? ", moving" : "");
        const bool isBand = c.dewarp == 6;
        const double ms = bench::Median(c.d->times), plainMs = isBand ? baseBand : base;
        const bool plainOk = isBand ? plainBand.ok : plain.ok;
        // A draw that failed or returned early costs nothing: no ratio of it is worth printing.
        const std::string failure = !c.d->ok ? "the dewarp did not draw" : !plainOk ? plainFailed : "";
        std::snprintf(detail, sizeof detail, "%.2f ms vs %.2f ms", ms, plainMs);
        report.Ratio(label + " / plain draw", ms, plainMs, bench::AtMost(1.5), detail, failure);
        std::snprintf(detail, sizeof detail, "%.2f ms vs %.2f ms", v360, ms);
        report.Ratio(label + " v360 / this", v360, ms, vsV360, detail, !c.d->ok ? "the dewarp did not draw" : "");
    }
    return report.Finish("fisheye benchmark");
}
