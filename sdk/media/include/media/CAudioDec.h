#pragma once
#include <cstdint>

struct AVCodecContext;
struct AVFrame;
struct SwrContext;

// Per-codec audio decoder: one device audio payload to interleaved PCM. The base decodes AAC
// through FFmpeg (resampling planar or float output to signed 16-bit); the G.711 classes
// decode by table.
class CAudioDec {
public:
    CAudioDec(int codecId, int channels, int bits, int sampleRate);
    virtual ~CAudioDec();
    CAudioDec(const CAudioDec&) = delete;
    CAudioDec& operator=(const CAudioDec&) = delete;

    virtual int Open();
    // Bytes written to out (0 none, -1 error); bits receives the output's bits per sample.
    virtual int Decode(const unsigned char* data, int len, unsigned char* out, int capacity,
                       int& bits);
    virtual int Flush() { return 0; }

protected:
    AVCodecContext* m_ctx = nullptr;
    int m_codecId;
    int m_channels;
    int m_bits;
    int m_sampleRate;
    AVFrame* m_frame = nullptr;
    SwrContext* m_swr = nullptr;
    int m_outChannels = 0;
    int m_outRate = 0;
    int m_outFormat = 0;
};

class CAudioDec_G711a : public CAudioDec {
public:
    CAudioDec_G711a(int channels, int bits, int sampleRate);
    int Decode(const unsigned char* data, int len, unsigned char* out, int capacity,
               int& bits) override;
};

class CAudioDec_G711u : public CAudioDec {
public:
    CAudioDec_G711u(int channels, int bits, int sampleRate);
    int Decode(const unsigned char* data, int len, unsigned char* out, int capacity,
               int& bits) override;
};

// 14 A-law, 22 mu-law, 15 and 16 AAC; null for any other codec or when opening fails.
CAudioDec* CreateAudioDecoder(int codec, int channels, int bits, int sampleRate);
// len / 2 samples to as many A-law codes; count receives len / 2; returns 1.
int G711_ALawEncode(const int16_t* pcm, unsigned char* out, int len, int* count);
int16_t G711_ALawToLinear(unsigned char code);
int16_t G711_ULawToLinear(unsigned char code);
