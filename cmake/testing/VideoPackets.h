// The number of video packets a media file holds, as FFmpeg reads it (-1: it cannot be opened
// or holds no video), for tests and benchmarks that check a written recording.
#pragma once
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

inline int VideoPackets(const std::string& path) {
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0) return -1;
    if (avformat_find_stream_info(in, nullptr) < 0) {
        avformat_close_input(&in);
        return -1;
    }
    const int vi = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVPacket* p = av_packet_alloc();
    int n = 0;
    while (av_read_frame(in, p) >= 0) {
        n += p->stream_index == vi;
        av_packet_unref(p);
    }
    av_packet_free(&p);
    avformat_close_input(&in);
    return vi < 0 ? -1 : n;
}
