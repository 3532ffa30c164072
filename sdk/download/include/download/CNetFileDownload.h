#pragma once
#include <string>
#include "base/CMSGObject.h"
#include "device/DeviceRecords.h"
#include "download/StreamCheck.h"

namespace FILE_LIB {
class CMediaFile;
}

// Copies one record file of a device into a local file. Asks the device session (4035) to
// send it, stores what arrives (11006) through a record writer, retries a refused start twice
// 4000 ms apart and reports start (5116), progress (5118), the end (5117) and a stop on
// request (5530) to the receiver through the UI bridge; then destroys itself.
// The data goes to "<target>.part", renamed to the target once the whole file came (before
// 5117 is sent); a failed or stopped download removes its part file, so it leaves nothing
// behind. A write failure (full disk) ends it with 5117 {EMEDIA_FILE_ERR_WRITE or _NO_SPACE}, a
// transfer cut short (media link lost, the session ending its downloads (4019) before the end
// mark, a start refused after data came, data of another stream) with 5117 {-99988}: an end
// mark counts only for the one stream the file holds. A transfer under way that receives
// nothing for 60 s ends the same way.
class CNetFileDownload : public XBASIC::CMSGObject {
public:
    CNetFileDownload(int receiver, int hDevice, const H264_DVR_FILE_DATA* record, const char* target, int seq);
    // ".jpg"/".jpeg" targets use the device's normal session, anything else a download-only
    // session that is released after the stop. The new object's handle, or a negative code.
    static int CNetFileDownloadByDevId(int receiver, const char* devId, const H264_DVR_FILE_DATA* record,
                                       const char* target, int seq);
    ~CNetFileDownload() override;

    int OnMsg(XMSG* msg) override;
    // Stops the transfer at the device, closes the writer, lets the download session go.
    virtual void StopDownload();

    static constexpr int RETRY_DELAY_MS = 4000;
    static constexpr int MAX_START_ANSWERS = 3;
    static constexpr int PICTURE_HEADER_LEN = 16;

private:
    void OnStartAnswer(XMSG* msg);
    void OnData(XMSG* msg);
    void Result(int id, int p1, int p2, const char* text, int seq);
    void Finish(int id, int p1, bool complete, const char* text, int seq);
    void CutShort(const char* why);

    int m_receiver;
    int m_device;
    bool m_downloadSession = false;
    std::string m_devId;
    H264_DVR_FILE_DATA m_record;
    std::string m_target;
    std::string m_partPath;
    int m_seq;
    FILE_LIB::CMediaFile* m_writer = nullptr;
    int m_downloadId = 0;
    int m_attempts = 0;
    int64_t m_downloaded = 0;
    int64_t m_lastReport = -1;
    bool m_done = false;
    bool m_stopped = false;  // the stop request goes to the device once
    download::StreamCheck m_check;
    download::StallWatch m_stall;
};
