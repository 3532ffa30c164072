#pragma once
// Playback through the cloud media server: the HLS front server names the media server in
// a playlist, then two talkers fetch the stream's pieces with conditional GETs.
namespace ZQCloudAPI {

// Asks the HLS front server, on a detached thread, to prepare a device's stream (channel x 2
// + stream). Returns at once.
void DSS_PreOpenHls(const char* devId, int channel, int stream);

}  // namespace ZQCloudAPI
