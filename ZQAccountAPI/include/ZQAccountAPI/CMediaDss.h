#pragma once
// Playback through the cloud media server: the HLS front server names the media server in
// a playlist, then two talkers fetch the stream's pieces with conditional GETs.
#include <string>

namespace ZQCloudAPI {

// The media server of a playlist body: the first "http://" host ":" port "/". 0, or -3 when
// the body names none, or its port cannot be read, or the host lies outside the configured
// service domains and ranges.
int ParsePlaylistServer(const char* body, std::string& host, int& port);
// Stream number of a playback: channel x 2 + the stream that carries the level (the stream
// itself without a level).
int DssStreamNumber(int channel, int levelStream);
// Playlist name: the stream number, or number "_" level when a level is chosen (not -1).
std::string DssStreamName(int channel, int level, int levelStream);
// "/hls/<code>/<serial>/<client>/<name>.m3u8" and "/download/<code>/<serial>/<n>.ts" with the
// path fields percent-encoded; n is the talker's offset (0 or 1000) + the stream number.
std::string DssPlaylistPath(const char* code, const char* serial, const char* clientId, const std::string& name);
std::string DssPiecePath(const char* code, const char* serial, int number);

// Asks the HLS front server, on a detached thread, to prepare a device's stream (channel x 2
// + stream). Returns at once.
void DSS_PreOpenHls(const char* devId, int channel, int stream);

}  // namespace ZQCloudAPI
