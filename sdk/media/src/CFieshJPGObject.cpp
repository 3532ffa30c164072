/*
 * Presents a still picture as if it were a playing media file. Message 4017 makes Open read the
 * EXIF parameters and decode the picture to I420, after which the parent gets an info frame built
 * from those parameters. A timer message then posts the same picture again every 500 ms. m_i420 is
 * also the sign that playback runs: the messages that stop it clear the buffer, and the next timer
 * tick finds it empty and sets no further one.
 */
#include "media/CFieshJPGObject.h"
extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}
#include <cstring>
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XLog.h"
#include "base/XTimer.h"
#include "base/XValues.h"
#include "media/CFFMPEGFile.h"

CFieshJPGObject::CFieshJPGObject(int hParent, const char* path) : CFileObject(hParent, path) {
    XLOG_TRACE("CFieshJPGObject Create\n");
}

CFieshJPGObject::~CFieshJPGObject() { XLOG_TRACE("CFieshJPGObject Destory\n"); }

namespace {
// First video picture of a still file as I420; false when it cannot be decoded.
bool DecodePicture(const char* path, std::vector<unsigned char>& out, int& w, int& h) {
    CFFMPEGFile file(path);
    if (file.Open() != 0 || !file.VideoCodec()) return false;
    AVPacket* pkt = file.ReadVideoPacket();
    if (!pkt) return false;
    const AVCodec* codec = avcodec_find_decoder(file.VideoCodec()->codec_id);
    if (!codec || avcodec_open2(file.VideoCodec(), codec, nullptr) < 0) return false;
    AVCodecContext* c = file.VideoCodec();
    AVFrame* fr = av_frame_alloc();
    bool ok = false;
    if (avcodec_send_packet(c, pkt) >= 0) {
        // Ends the input at once, so a decoder that delays its output still hands over the picture
        // from this single packet.
        avcodec_send_packet(c, nullptr);
        // Sizes below 2 would round down to zero in the next step.
        if (avcodec_receive_frame(c, fr) >= 0 && fr->width > 1 && fr->height > 1 &&
            fr->width <= 16384 && fr->height <= 16384) {
            // I420 halves the colour planes both ways, so odd sizes are rounded down: 641x481 is
            // scaled to 640x480.
            w = fr->width & ~1;
            h = fr->height & ~1;
            out.assign((size_t)w * h * 3 / 2, 0);
            SwsContext* sws = sws_getContext(fr->width, fr->height, (AVPixelFormat)fr->format, w, h,
                                             AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (sws) {
                // The three planes lie back to back: for 640x480, U starts at 307200 and V at
                // 384000, in 460800 bytes altogether.
                uint8_t* dst[3] = {out.data(), out.data() + (size_t)w * h, out.data() + (size_t)w * h * 5 / 4};
                int lines[3] = {w, w / 2, w / 2};
                ok = sws_scale(sws, fr->data, fr->linesize, 0, fr->height, dst, lines) > 0;
                sws_freeContext(sws);
            }
        }
    }
    av_frame_free(&fr);
    return ok;
}
} // namespace

int CFieshJPGObject::Open() {
    std::memset(&m_params, 0, sizeof m_params);
    // Unless the EXIF reader sets another kind, this value leads InfoFrame to its default case.
    m_params.kind = 255;
    // Opened only to give a file that cannot be read its own error code, apart from a picture that
    // cannot be decoded.
    FILE* f = std::fopen(m_path.c_str(), "rb");
    if (!f) return -99997;
    std::fclose(f);
    jpghead_read_exif(m_path.c_str(), &m_params);
    // The still is given a length of one second, starting now.
    m_begin = (int64_t)(XBASIC::NowMs() / 1000);
    m_end = m_begin + 1;
    _nFileTimes = 1;
    if (!DecodePicture(m_path.c_str(), m_i420, m_width, m_height)) return -100000;
    return 0;
}

// Builds an 8-byte header of 0, 0, 1, 0xF9, sub type, 0 and the payload length with its low byte
// first, followed by the payload. A length of 24 is stored as 24, 0.
std::vector<unsigned char> CFieshJPGObject::InfoFrame(const FisheyeExifParams& p) {
    auto put16 = [](unsigned char* d, int v) { d[0] = (unsigned char)v; d[1] = (unsigned char)(v >> 8); };
    std::vector<unsigned char> f;
    auto head = [&](int sub, int len) {
        f.assign((size_t)8 + len, 0);
        f[2] = 1;
        f[3] = 0xF9;
        f[4] = (unsigned char)sub;
        put16(&f[6], len);
    };
    switch (p.kind) {
    case 3: head(3, 4); f[8] = (unsigned char)p.p2; break;
    case 5: head(5, 8); f[8] = (unsigned char)p.p2; break;
    // Two single bytes, five 16-bit values at offsets 2 to 11 and two more bytes fill 14 of the
    // 24; the rest stays zero.
    case 4: {
        head(4, 24);
        unsigned char* d = &f[8];
        d[0] = (unsigned char)p.p1;
        d[1] = (unsigned char)p.p2;
        const int v[5] = {p.p4, p.p5, p.p6, p.p7, p.p8};
        for (int i = 0; i < 5; ++i) put16(d + 2 + 2 * i, v[i]);
        d[12] = (unsigned char)p.p9;
        d[13] = (unsigned char)p.p10;
        break;
    }
    default: head(3, 4); f[8] = 12; break;
    }
    return f;
}

int CFieshJPGObject::OnMsg(XMSG* msg) {
    switch (msg->id) {
    case 4017: {
        int r = Open();
        if (r != 0) {
            Reply(msg, 4017, r);
            return 0;
        }
        AnswerOpen(msg, true);
        std::vector<unsigned char> bytes = InfoFrame(m_params);
        FRAME_INFO* info = new FRAME_INFO(new XData(bytes.data(), (int)bytes.size()));
        info->nType = EMFT_INFO;
        info->nSubType = bytes[4];
        info->nFrameLength = (int64_t)bytes.size();
        // Skips the 8-byte header that InfoFrame put in front.
        info->pPayload = info->pFrame + 8;
        info->nPayloadLength = info->nFrameLength - 8;
        XBASIC::PostNew(m_parent, 4056, (int)info->nFrameLength, 0, 0, nullptr, info, 0, 0, -1, info->pFrame);
        // The first picture follows half a second after the info frame.
        XBASIC::SetTimer(GetHandle(), new XMSG(2), 500);
        return 0;
    }
    case 2: {
        if (m_i420.empty()) return 0;
        XData* d = new XData(m_i420.data(), (int)m_i420.size());
        XBASIC::PostNew(m_parent, 4099, (int)m_begin, m_width, m_height, nullptr, d, 0, 0, -1, d->data);
        XBASIC::SetTimer(GetHandle(), new XMSG(2), 500);
        return 0;
    }
    case 4018:
        m_i420.clear();
        return CFileObject::OnMsg(msg);
    case 4024:
    case 5502:
        m_i420.clear();
        return CFileObject::OnMsg(msg);
    // Answered with 0 here, so the base class does not get to handle them.
    case 4020: case 4047: case 4048: case 4050: case 4054: case 5510:
        return 0;
    default:
        return CFileObject::OnMsg(msg);
    }
}
