#pragma once
#include <cstdint>
// Cloud-media service of the simulated cloud: the HLS front server (listener tag "hls") that
// answers a playlist naming the media server, and the media server (tag "dss") that hands
// out a stream's pieces on kept-open connections with conditional GETs.
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cloudsim/CloudSim.h"

namespace cloudsim {

// Service ids: "hls:playlist" (GET /hls/<code>/<serial>/<client>/<stream>.m3u8),
// "hls:stop" (GET /hls/stop/<code>/<serial>/<client>/<n>), "dss:piece"
// (GET /download/<code>/<serial>/<n>.ts). A code that is not the device's gets 403, an unknown
// device 404. Pieces of a stream file carry the ETags "p1", "p2", ...: a request without
// If-None-Match gets the newest piece (a live stream), one naming piece k gets piece k+1, or
// 304 when there is none yet (the stream has not grown). Piece replies keep the connection
// open. Fault switches per service id.
class DssService : public Service {
public:
    explicit DssService(CloudSim& sim) : m_sim(sim) {}
    ~DssService() override;
    std::string Match(const Request& req) override;
    void Handle(const Request& req, Reply& reply) override;

    // A device served here and its cloud-media code.
    void SetDevice(const std::string& serial, const std::string& code);
    // The media server the playlists name; port 0 leaves the port out of the URL.
    void SetMediaServer(const std::string& host, int port);
    // Appends a piece to the stream file n ("<n>.ts") of a device.
    void AddPiece(const std::string& serial, int n, const std::string& bytes);
    int Pieces(const std::string& serial, int n);
    // The playlist stream names asked for, in order ("2", "3_7").
    std::vector<std::string> PlaylistNames();
    // While held, piece requests get no answer (each waits at most 10 s); releasing lets them
    // answer from the state of that moment. A media server that stalls, at a time of the test's
    // choosing rather than after a fixed delay.
    void SetHold(bool on);
    // A date for the playlists to give their piece ("#EXT-X-PROGRAM-DATE-TIME", UTC, seconds
    // since the epoch); 0 (the default): none, as the cloud's playlists carry none.
    void SetProgramDate(int64_t seconds);
    // The playlists' "#EXT-X-TARGETDURATION" and the length they give their piece (seconds;
    // 2 by default).
    void SetTargetDuration(int seconds);
    // Answers as a production web server writes them: a 304 without a Content-Length (it never
    // has a body), quoted ETags, Date and Cache-Control heads; a 403 with an HTML page that
    // closes the connection. Off (the default): the short answers above.
    void SetServerStyle(bool production);
    // A live stream file n of a device that grows by itself: a new piece of periodMs of the
    // moving pattern (25 frames a second, timestamps running on from piece to piece) every
    // periodMs of real time, the first one at once. Ends with StopLive or the service.
    void StartLive(const std::string& serial, int n, int periodMs);
    void StopLive();
    // Piece answers given so far with this status (200, 304, 403, ...); 0: all of them.
    int Answers(int status = 0);

private:
    CloudSim& m_sim;
    std::mutex m_lock;
    std::map<std::string, std::string> m_codes;
    std::map<std::string, std::vector<std::string>> m_pieces;  // "serial|n"
    std::string m_mediaHost = "127.0.0.1";
    int m_mediaPort = 0;
    int64_t m_programDate = 0;
    std::vector<std::string> m_names;
    bool m_hold = false;
    std::condition_variable m_released;
    int m_targetSeconds = 2;
    bool m_production = false;
    std::map<int, int> m_answers;
    std::thread m_live;
    std::atomic<bool> m_liveStop{false};
    std::condition_variable m_liveWake;
};

// Pieces of an MPEG transport stream made with FFmpeg from a moving test pattern (H.264 when
// the encoder is there, else MPEG-2 video): count pieces of frames each, every piece starting
// with a key frame and its own stream headers so it plays alone. Empty on failure.
std::vector<std::string> MakeTsPieces(int count, int frames, int width = 160, int height = 96);
// One such piece: frames [first, first + frames) of the pattern at 25 frames a second.
std::string MakeTsPiece(int first, int frames, int width = 160, int height = 96);

}  // namespace cloudsim
