#pragma once
// Playback through the cloud media server: the HLS front server names the media server in
// a playlist, then two talkers fetch the stream's pieces with conditional GETs.
#include <string>

namespace ZQCloudAPI {

// The media server of a playlist body: the first "http://" host ":" port "/". 0, or -3 when
// the body names none, or its port cannot be read, or the host lies outside the configured
// service domains and ranges.
int ParsePlaylistServer(const char* body, std::string& host, int& port);

// Asks the HLS front server, on a detached thread, to prepare a device's stream (channel x 2
// + stream). Returns at once.
void DSS_PreOpenHls(const char* devId, int channel, int stream);

}  // namespace ZQCloudAPI
