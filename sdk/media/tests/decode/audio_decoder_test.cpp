/*
 * Checks the G.711 conversion functions, the decoders that CreateAudioDecoder hands out by codec
 * number, and the CAudioDecBase stage that picks a decoder for the frame it is given. Fixed code
 * values pin the conversions first, then whole blocks go through the decoders, with AAC input made
 * on the spot by FFmpeg's encoder. The decoders write into the caller's buffer and return a byte
 * count, while the stage returns a reference-counted XData.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>
#include "media/CAudioDec.h"
#include "media/CAudioDecBase.h"
#include "media/CSTDStream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

TEST(G711, KnownValuesBothWays) {
    struct Case { int16_t pcm; uint8_t alaw; } enc[] = {
        {8, 0xD5}, {-8, 0x55}, {32767, 0xAA}, {-32768, 0x2A}, {0, 0xD5}, {-1, 0x55}};
    for (const auto& c : enc) {
        uint8_t out = 0;
        int count = 0;
        // The input length is in bytes but count comes back in samples, so one sample is passed as
        // 2.
        EXPECT_EQ(G711_ALawEncode(&c.pcm, &out, 2, &count), 1);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(out, c.alaw) << c.pcm;
    }
    EXPECT_EQ(G711_ALawToLinear(0xD5), 8);
    EXPECT_EQ(G711_ALawToLinear(0x55), -8);
    EXPECT_EQ(G711_ALawToLinear(0xAA), 32256);
    EXPECT_EQ(G711_ALawToLinear(0x2A), -32256);
    EXPECT_EQ(G711_ULawToLinear(0x7F), -2);
    EXPECT_EQ(G711_ULawToLinear(0xFF), 2);
    EXPECT_EQ(G711_ULawToLinear(0x00), -32124);
    EXPECT_EQ(G711_ULawToLinear(0x80), 32124);
    EXPECT_EQ(G711_ULawToLinear(0x7E), -8);

    // Encoding then decoding keeps every sample within A-law's step of its segment.
    std::vector<int16_t> pcm;
    // Steps of 97 give 676 samples from -32768 to 32707, covering both signs and small as well as
    // large magnitudes.
    for (int s = -32768; s <= 32767; s += 97) pcm.push_back((int16_t)s);
    std::vector<uint8_t> codes(pcm.size());
    int count = 0;
    G711_ALawEncode(pcm.data(), codes.data(), (int)pcm.size() * 2, &count);
    ASSERT_EQ(count, (int)pcm.size());
    for (size_t i = 0; i < pcm.size(); i++) {
        int back = G711_ALawToLinear(codes[i]);
        int err = std::abs(back - pcm[i]);
        // The limit grows with the sample because A-law steps do: 32767 comes back as 32256, an
        // error of 511 against 2047 + 16 = 2063. The added 16 serves small samples: -1 comes back
        // as -8, and a sixteenth of 1 is 0.
        EXPECT_LE(err, std::abs(pcm[i]) / 16 + 16) << pcm[i];
    }
}

TEST(G711, DecodersAndFactory) {
    std::unique_ptr<CAudioDec> a(CreateAudioDecoder(14, 1, 16, 8000));
    std::unique_ptr<CAudioDec> u(CreateAudioDecoder(22, 1, 16, 8000));
    ASSERT_TRUE(a && u);
    EXPECT_EQ(CreateAudioDecoder(10, 1, 16, 8000), nullptr);
    EXPECT_EQ(CreateAudioDecoder(0, 1, 16, 8000), nullptr);
    std::vector<uint8_t> in(320, 0xD5), out(640);
    int bits = 16;
    EXPECT_EQ(a->Decode(in.data(), 320, out.data(), 640, bits), 640);
    int16_t s;
    std::memcpy(&s, out.data(), 2);
    EXPECT_EQ(s, 8);
    // 320 codes need 640 bytes of PCM, so a buffer one byte short gives 0 and not a shortened
    // block.
    EXPECT_EQ(a->Decode(in.data(), 320, out.data(), 639, bits), 0);
    EXPECT_EQ(u->Decode(in.data(), 320, out.data(), 640, bits), 640);
    EXPECT_EQ(u->Decode(in.data(), 0, out.data(), 640, bits), 0);
    EXPECT_EQ(bits, 16);
}

namespace {

// ADTS-framed AAC-LC packets of a stereo tone at 44100 Hz made by FFmpeg's own encoder.
std::vector<std::vector<uint8_t>> EncodeAac(int packets) {
    std::vector<std::vector<uint8_t>> out;
    const AVCodec* c = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!c) return out;
    AVCodecContext* ctx = avcodec_alloc_context3(c);
    ctx->sample_rate = 44100;
    ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&ctx->ch_layout, 2);
    ctx->bit_rate = 128000;
    if (avcodec_open2(ctx, c, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return out;
    }
    AVFrame* f = av_frame_alloc();
    f->nb_samples = ctx->frame_size;
    f->format = ctx->sample_fmt;
    av_channel_layout_copy(&f->ch_layout, &ctx->ch_layout);
    av_frame_get_buffer(f, 0);
    AVPacket* pkt = av_packet_alloc();
    int64_t t = 0;
    // The encoder may hold back its first output, so up to four frames more than the wanted
    // packets are offered.
    for (int i = 0; i < packets + 4 && (int)out.size() < packets; i++) {
        // The encoder may still refer to the samples of the last frame; this gives the frame a
        // buffer of its own before it is overwritten.
        av_frame_make_writable(f);
        for (int ch = 0; ch < 2; ch++) {
            float* d = (float*)f->data[ch];
            for (int k = 0; k < f->nb_samples; k++)
                d[k] = 0.3f * std::sin(2 * M_PI * 440 * (t + k) / 44100.0);
        }
        f->pts = t;
        t += f->nb_samples;
        avcodec_send_frame(ctx, f);
        while (avcodec_receive_packet(ctx, pkt) == 0) {
            // The ADTS length field counts its own 7-byte header and is split over three bytes. A
            // 300-byte packet gives len 307: the fourth byte is 0x80, the fifth 307 >> 3 = 0x26,
            // and the sixth holds the low bits, 3 << 5 | 0x1F = 0x7F.
            int len = pkt->size + 7;
            // ADTS: LC profile, 44100 Hz (index 4), two channels.
            std::vector<uint8_t> a = {0xFF, 0xF1, (uint8_t)((1 << 6) | (4 << 2) | 0), (uint8_t)((2 << 6) | (len >> 11)),
                                      (uint8_t)(len >> 3), (uint8_t)(((len & 7) << 5) | 0x1F), 0xFC};
            a.insert(a.end(), pkt->data, pkt->data + pkt->size);
            out.push_back(a);
            av_packet_unref(pkt);
        }
    }
    av_packet_free(&pkt);
    av_frame_free(&f);
    avcodec_free_context(&ctx);
    return out;
}

} // namespace

TEST(AacDecoder, PlanarFloatBecomesInterleavedS16) {
    auto packets = EncodeAac(6);
    // An empty list, which EncodeAac returns when the encoder is not there or does not open, ends
    // the test here.
    ASSERT_GE(packets.size(), 6u);
    std::unique_ptr<CAudioDec> dec(CreateAudioDecoder(15, 2, 16, 44100));
    ASSERT_TRUE(dec);
    std::vector<uint8_t> out(192000);
    int blocks = 0;
    double energy = 0;
    for (const auto& p : packets) {
        // Starts at 0 so that the 16 checked below has to come from Decode.
        int bits = 0;
        int n = dec->Decode(p.data(), (int)p.size(), out.data(), (int)out.size(), bits);
        ASSERT_GE(n, 0);
        if (n == 0) continue;
        // One AAC-LC frame is 1024 samples for each of 2 channels at 2 bytes, so 4096 bytes.
        EXPECT_EQ(n, 4096);
        EXPECT_EQ(bits, 16);
        const int16_t* s = (const int16_t*)out.data();
        for (int i = 0; i < n / 2; i++) energy += std::abs(s[i]);
        blocks++;
    }
    // Leaves room for one packet that yields no PCM while the decoder starts up.
    EXPECT_GE(blocks, 5);
    EXPECT_GT(energy, 0) << "the tone survives";
    // Garbage is an error for that block only.
    std::vector<uint8_t> junk(50, 0x11);
    int bits = 0;
    EXPECT_LE(dec->Decode(junk.data(), (int)junk.size(), out.data(), (int)out.size(), bits), 0);
    int n = dec->Decode(packets[3].data(), (int)packets[3].size(), out.data(), (int)out.size(), bits);
    EXPECT_GE(n, 0);
}

namespace {
// The caller owns one reference to the returned frame and has to Release it.
FRAME_INFO* AudioFrame(int codec, int rate, const std::vector<uint8_t>& payload) {
    FRAME_INFO info;
    info.nType = EMFT_AUDIO;
    info.nCodec = codec;
    info.nSamplesPerSecond = rate;
    FRAME_INFO* f = CSTDStream::BuildFrame(&info, payload.data(), (int)payload.size());
    f->nChannels = 1;
    f->nBitsPerSample = 16;
    f->AddRef();
    return f;
}
} // namespace

TEST(AudioDecodeStage, BlocksPerSecondAndFormatChange) {
    CAudioDecBase stage;
    FRAME_INFO* a = AudioFrame(14, 8000, std::vector<uint8_t>(320, 0xD5));
    int perSecond = 0, bits = 16;
    XData* pcm = stage.Decode(a, perSecond, bits);
    ASSERT_NE(pcm, nullptr);
    pcm->AddRef();
    EXPECT_EQ(pcm->len, 640);
    // A block of 320 one-byte samples at 8000 per second makes 8000 / 320 = 25 blocks; the
    // 160-byte block below makes 50.
    EXPECT_EQ(perSecond, 25);
    pcm->Release();
    // Kept for comparison only: the codec change below has to bring in another decoder object.
    CAudioDec* first = stage.Current();
    FRAME_INFO* u = AudioFrame(22, 8000, std::vector<uint8_t>(160, 0xFF));
    pcm = stage.Decode(u, perSecond, bits);
    ASSERT_NE(pcm, nullptr);
    pcm->AddRef();
    EXPECT_EQ(pcm->len, 320);
    EXPECT_EQ(perSecond, 50);
    EXPECT_NE(stage.Current(), first);
    pcm->Release();
    // Unknown codecs and empty frames give nothing.
    FRAME_INFO* bad = AudioFrame(10, 8000, std::vector<uint8_t>(10, 1));
    bad->nCodec = 10;
    EXPECT_EQ(stage.Decode(bad, perSecond, bits), nullptr);
    FRAME_INFO* empty = AudioFrame(14, 8000, {});
    EXPECT_EQ(stage.Decode(empty, perSecond, bits), nullptr);
    for (FRAME_INFO* f : {a, u, bad, empty}) f->Release();
}
