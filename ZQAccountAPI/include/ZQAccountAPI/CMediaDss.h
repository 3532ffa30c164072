#pragma once
#include <cstdint>
// Playback through the cloud media server: the HLS front server names the media server in
// a playlist, then two talkers fetch the stream's pieces with conditional GETs.
#include <memory>
#include <string>

#include "base/CMSGObject.h"
#include "cloud/CHttpProtocol.h"
#include "netsdk/DssApi.h"

namespace ZQCloudAPI {

// Start record of a playback (240 bytes): the one the network layer's cloud-media channel
// fills.
using SMediaDssStart = MNetSDK::SDssStartParam;

enum {
    EDSS_START = 20001, EDSS_LOST = 20004, EDSS_RETRY = 20005, EDSS_PAUSE = 20006, EDSS_STOP = 20007,
    EDSS_CONTROL = 20008, EDSS_REFUSED = 20009,
};

// One playback: resolves the media server through the HLS front server, then runs the talkers.
class CMediaDss : public XBASIC::CMSGObject {
public:
    CMediaDss(int hParent);
    ~CMediaDss() override;
    int OnMsg(XMSG* msg) override;
    // Test view.
    int Talker(int i) const { return i == 0 ? m_talker1 : m_talker2; }
private:
    void GetBaseInfo(bool again);
    void OnGetBaseInfo(int code, bool again);
    void StartTalkers();
    int MakeTalker(int offset, int dataId);
    void SendStop();
    void Result(int code);
    void Refused();

    SMediaDssStart m_rec{};
    std::string m_hls;
    std::string m_media;
    int m_mediaPort = 0;
    int64_t m_playlistMs = 0;  // the playlist's date of its first piece, 0: none
    int m_targetMs = 0;        // the playlist's target duration, 0: none given
    int m_talker1 = 0;
    int m_talker2 = 0;
    bool m_refused = false;  // the cloud refused the stream: nothing is fetched until a new start
};

// The playback's entry points (the cloud-media channel's calls).
int MediaDss_Start(int hParent, const SMediaDssStart* rec);
int MediaDss_Stop(int handle);
int MediaDss_Pause(int handle, int pause);
int MediaDss_Control(int handle, int flag);

// The media server of a playlist body: the first "http://" host ":" port "/". 0, or -3 when
// the body names none, or its port cannot be read, or the host lies outside the configured
// service domains and ranges.
int ParsePlaylistServer(const char* body, std::string& host, int& port);
// The date and time of the playlist's first piece ("#EXT-X-PROGRAM-DATE-TIME:" in ISO 8601, a
// "Z" or "+hh:mm" zone, UTC without one) in milliseconds since the epoch; 0 when the body has
// none or it cannot be read. A stream whose pieces carry no date of their own is dated from it.
int64_t ParsePlaylistDateMs(const char* body);
// The playlist's "#EXT-X-TARGETDURATION" (whole seconds, 1 to 3600) in milliseconds; 0 when the
// body has none or it cannot be read. A new piece is not due sooner.
int ParsePlaylistTargetMs(const char* body);
// Stream number of a playback: channel x 2 + the stream that carries the level (the stream
// itself without a level).
int DssStreamNumber(int channel, int levelStream);
// Playlist name: the stream number, or number "_" level when a level is chosen (not -1).
std::string DssStreamName(int channel, int level, int levelStream);
// "/hls/<code>/<serial>/<client>/<name>.m3u8" and "/download/<code>/<serial>/<n>.ts" with the
// path fields percent-encoded; n is the talker's offset (0 or 1000) + the stream number.
std::string DssPlaylistPath(const char* code, const char* serial, const char* clientId, const std::string& name);
std::string DssPiecePath(const char* code, const char* serial, int number);

// Reads the media server's replies to piece requests off a kept-open connection: the caller
// reads into Room, Commit parses incrementally. The buffer starts at 512000 bytes and grows to
// what a reply announces, but never past 16 MiB (a larger reply is an error, not an allocation).
class DssPieceReader {
public:
    enum { NEED_MORE = 0, COMPLETE = 1, BAD_REPLY = -1, TOO_LARGE = -2 };
    static constexpr int kStartSize = 512000;
    static constexpr int kCap = 16 << 20;

    DssPieceReader();
    ~DssPieceReader();
    DssPieceReader(const DssPieceReader&) = delete;
    DssPieceReader& operator=(const DssPieceReader&) = delete;
    // Before each request.
    void Reset();
    // Where the next read goes and how much fits (at least 1 byte while the reply is open).
    char* Room(int& size);
    // n bytes were written at Room: NEED_MORE, COMPLETE, BAD_REPLY or TOO_LARGE.
    int Commit(int n);
    // Of a complete reply.
    int Status() const;
    int Length() const;  // content length
    // The "ETag:" token of the reply head; false when the head has none.
    bool ETag(std::string& out) const;
    // The piece (status 200, content not empty) with one reference for the caller, else null.
    XData* TakePiece();
    int Buffered() const { return m_len; }
    int Capacity() const { return m_size; }

private:
    void Grow(int size);
    XAutoRef<CHttpProtocol> m_reply;
    std::unique_ptr<char[]> m_buf;  // not zero-filled: only the received bytes are ever read
    int m_size = 0;
    int m_len = 0;
    int m_head = 0;
};

// Asks the HLS front server, on a detached thread, to prepare a device's stream (channel x 2
// + stream). Returns at once.
void DSS_PreOpenHls(const char* devId, int channel, int stream);
// Port of the HLS front server (setting "Port.DssHls", 8080).
int DssHlsPort();

}  // namespace ZQCloudAPI
