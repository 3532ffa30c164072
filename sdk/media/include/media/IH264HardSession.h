#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <set>

// Picture a hardware session delivers: full-range bi-planar 4:2:0 (luma plane, then one
// plane of interleaved U and V), each plane with its row pitch.
struct SBiPlanarPicture {
    const uint8_t* luma = nullptr;
    int lumaPitch = 0;
    const uint8_t* chroma = nullptr;
    int chromaPitch = 0;
    int width = 0;
    int height = 0;
    bool fullRange = true;  // the platform's "420f"; the FFmpeg stand-in passes the stream's
};

// Output callback of a session; runs before DecodeSample returns.
class IH264HardOutput {
public:
    virtual ~IH264HardOutput() {}
    // status 0 with a picture, else an error status and no picture.
    virtual void OnHardPicture(int status, const SBiPlanarPicture* picture) = 0;
};

// Synchronous hardware H.264 decompression session (the platform's stand-in).
class IH264HardSession {
public:
    virtual ~IH264HardSession() {}
    // Made from one SPS and one PPS without start codes; 0 on success.
    virtual int Create(const uint8_t* sps, int spsLen, const uint8_t* pps, int ppsLen,
                       IH264HardOutput* output) = 0;
    // One access unit of NAL units each preceded by a 4-byte big-endian length; 0 on success.
    virtual int DecodeSample(const uint8_t* data, int len) = 0;
    virtual void Invalidate() = 0;
};

// Hardware session backed by FFmpeg's H.264 decoder. An invalidated session that gave
// pictures leaves its opened decoder for the next session with the same parameter sets
// (one is kept); DropParkedHardSessions closes it.
IH264HardSession* NewFFmpegHardSession();
void DropParkedHardSessions();
bool HasParkedHardSession();

// A session that fails where a script says: creations and decode calls are counted from 1
// over the script's lifetime; listed ones fail, the rest go to an FFmpeg session.
struct SHardScript {
    std::set<int> failCreate;
    std::set<int> failDecode;
    int failDecodeFrom = 0;  // every decode call from this one on fails (0: never)
    int creates = 0;
    int decodes = 0;
};
IH264HardSession* NewScriptedHardSession(std::shared_ptr<SHardScript> script);

// Maker of the sessions of new hardware decoders; null restores the FFmpeg one.
void SetH264HardSessionFactory(std::function<IH264HardSession*()> factory);
IH264HardSession* NewH264HardSession();
