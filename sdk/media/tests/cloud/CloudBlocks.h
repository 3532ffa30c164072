/*
 * Turns encoded pictures into the byte blocks a demuxer test pushes. MuxTs gives the pictures
 * evenly spaced timestamps and collects the muxer's output in a string; MakeBlocks then slices
 * that string on 188-byte packet boundaries and fills each leading packet from a Header. Header
 * fields left unset keep the 0xFF fill, apart from the rate and flag bytes, which are written in
 * each block.
 */
#pragma once
// Cloud stream blocks made the way the cloud's producer makes them: an MPEG transport stream
// (written by FFmpeg's muxer here) cut into blocks, each led by one null packet that carries
// the private header in its bytes 176 to 187.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include "media/CDemuxer.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace cloudtest {

struct Frame {
    std::vector<uint8_t> data;
    bool key;
};

// The muxer's output callback: opaque is the string in MuxTs, and returning size says that all
// bytes were taken.
inline int WriteTs(void* opaque, uint8_t* buf, int size) {
    static_cast<std::string*>(opaque)->append((const char*)buf, (size_t)size);
    return size;
}

inline std::string MuxTs(const std::vector<Frame>& frames, int w, int h, int fps, bool hevc = false) {
    std::string out;
    AVFormatContext* oc = nullptr;
    avformat_alloc_output_context2(&oc, nullptr, "mpegts", nullptr);
    AVStream* st = avformat_new_stream(oc, nullptr);
    st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    st->codecpar->codec_id = hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
    st->codecpar->width = w;
    st->codecpar->height = h;
    st->time_base = AVRational{1, 90000};
    st->avg_frame_rate = AVRational{fps, 1};
    uint8_t* iobuf = (uint8_t*)av_malloc(4096);
    oc->pb = avio_alloc_context(iobuf, 4096, 1, &out, nullptr, WriteTs, nullptr);
    if (avformat_write_header(oc, nullptr) < 0) return out;
    AVPacket* pkt = av_packet_alloc();
    for (size_t i = 0; i < frames.size(); i++) {
        av_new_packet(pkt, (int)frames[i].data.size());
        std::memcpy(pkt->data, frames[i].data.data(), frames[i].data.size());
        pkt->stream_index = 0;
        // Multiplying before dividing keeps rounding from adding up: at 25 fps picture 3 gets
        // 10800, which is 120 ms.
        pkt->pts = pkt->dts = (int64_t)i * 90000 / fps;
        pkt->flags = frames[i].key ? AV_PKT_FLAG_KEY : 0;
        // This call takes over the packet's data and leaves pkt blank, so the next round can
        // allocate into it again.
        av_interleaved_write_frame(oc, pkt);
    }
    av_write_trailer(oc);
    av_packet_free(&pkt);
    avio_flush(oc->pb);
    // FFmpeg may have replaced the I/O buffer, so the one to free is the context's current one,
    // not iobuf. The flush must come before it, or the last bytes would miss the string.
    av_freep(&oc->pb->buffer);
    avio_context_free(&oc->pb);
    avformat_free_context(oc);
    return out;
}

struct Header {
    int rate = 25;
    bool password = false;
    uint16_t checkSum = 0;
    bool scramble = false;
    uint32_t date = 0xFFFFFFFF;
    int infoSub = -1;  // -1: no record
    std::vector<uint8_t> info;
    // Lets a test state a length that differs from the bytes present, such as 177 for a record of
    // 176.
    int infoLenField = -1;  // -1: the record's own length
};

// Blocks of the TS bytes, packetsPerBlock TS packets each behind the header packet.
inline std::vector<std::vector<uint8_t>> MakeBlocks(const std::string& ts, const Header& h,
                                                    int packetsPerBlock = 40) {
    std::vector<std::vector<uint8_t>> blocks;
    size_t packets = ts.size() / 188;
    // The last block takes what is left: 100 packets at 40 a block give 40, 40 and 20.
    for (size_t p = 0; p < packets; p += (size_t)packetsPerBlock) {
        std::vector<uint8_t> b(188, 0xFF);
        b[0] = 0x47;
        b[1] = 0x1F;  // null packet: demuxers skip it
        b[2] = 0xFF;
        b[3] = 0x10;
        if (h.infoSub >= 0) {
            b[176] = (uint8_t)h.infoSub;
            b[177] = 0;
            int L = h.infoLenField >= 0 ? h.infoLenField : (int)h.info.size();
            b[178] = (uint8_t)L;
            b[179] = (uint8_t)(L >> 8);
            // The record ends just before byte 176, so 24 bytes fill 152 to 175. It can be at most
            // 176 bytes long, which reaches back to byte 0.
            if (!h.info.empty()) std::memcpy(b.data() + 176 - h.info.size(), h.info.data(), h.info.size());
        }
        if (h.password) {
            b[180] = (uint8_t)h.checkSum;
            b[181] = (uint8_t)(h.checkSum >> 8);
        }
        b[182] = (uint8_t)h.rate;
        // The two flags use separate halves of the byte; with both set it is 0xEE.
        b[183] = (uint8_t)((h.password ? 0x0E : 0) | (h.scramble ? 0xE0 : 0));
        for (int i = 0; i < 4; i++) b[184 + i] = (uint8_t)(h.date >> (8 * i));
        size_t end = std::min(packets, p + (size_t)packetsPerBlock);
        b.insert(b.end(), ts.begin() + (long)(p * 188), ts.begin() + (long)(end * 188));
        // Fills up to three packets, so that the range scrambled below exists: a header and one
        // stream packet make 376 bytes and get one null packet more.
        while (b.size() < 564) {
            std::vector<uint8_t> null(188, 0xFF);
            null[0] = 0x47;
            null[1] = 0x1F;
            null[2] = 0xFF;
            null[3] = 0x10;
            b.insert(b.end(), null.begin(), null.end());
        }
        // Only the third packet is scrambled, after any padding; XOR with the same key restores
        // it.
        if (h.scramble)
            for (int i = 376; i < 564; i++) b[i] ^= CDemuxer::SCRAMBLE_KEY;
        blocks.push_back(b);
    }
    return blocks;
}

} // namespace cloudtest
