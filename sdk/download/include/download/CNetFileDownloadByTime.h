#pragma once
#include <string>
#include "base/CMSGObject.h"
#include "device/DeviceRecords.h"
#include "download/StreamCheck.h"

namespace FILE_LIB {
class CMediaFile;
}

// Copies everything a device recorded on one channel between two times into a local file
// (a raw ".H264" stream or an ".mp4"). Start, retries and results as the by-file download;
// progress (5118 {span, done}) comes once a second from the time of the latest key frame the
// MP4 writer stored. Writes to "<target>.part" and renames on completion; a transfer cut short
// (the session ending its downloads before the end mark, or nothing received for 60 s) ends
// with 5117 {-99988}, and any end without the whole recording removes the part file.
class CNetFileDownloadByTime : public XBASIC::CMSGObject {
public:
    // Uses a download-only session of the device (released after the stop); hDevice > 0
    // names the session to use instead (tests, callers that hold one).
    CNetFileDownloadByTime(int receiver, const char* devId, const H264_DVR_FINDINFO* find, const char* target,
                           int seq, int hDevice = 0);
    ~CNetFileDownloadByTime() override;

    int OnMsg(XMSG* msg) override;
    // Stops the transfer at the device, closes the writer, lets the download session go.
    virtual void StopDownload();

    static constexpr int PROGRESS_MS = 1000;

private:
    void OnStartAnswer(XMSG* msg);
    void OnData(XMSG* msg);
    void Result(int id, int p1, int p2, const char* text, int seq);
    void Finish(int id, int p1, bool complete, int seq);
    void CutShort(const char* why);

    int m_receiver;
    int m_device = 0;
    bool m_downloadSession = false;
    std::string m_devId;
    H264_DVR_FINDINFO m_find;
    std::string m_target;
    std::string m_partPath;
    int m_seq;
    FILE_LIB::CMediaFile* m_writer = nullptr;
    int m_downloadId = 0;
    int m_attempts = 0;
    int64_t m_begin = 0, m_end = 0, m_current = 0;
    int64_t m_total = 0;
    bool m_done = false;
    download::StreamCheck m_check;
    download::StallWatch m_stall;
};
