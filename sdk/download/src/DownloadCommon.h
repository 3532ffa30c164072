#pragma once
#include <cstdint>
#include <string>
#include "base/XMSG.h"
#include "download/StreamCheck.h"

namespace FILE_LIB {
class CMediaFile;
}

namespace download {

enum {
    EMSG_TIMER = 2,
    EMSG_STALL_CHECK = 3,
    EMSG_GET_DATA_END = 4019,
    EMSG_START_ANSWER = 4022,
    EMSG_FILE_DWONLOAD = 4035,
    EMSG_STOP_DOWNLOAD = 4036,
    EMSG_START = 5501,
    EMSG_START_RESULT = 5116,
    EMSG_FINISHED = 5117,
    EMSG_PROGRESS = 5118,
    EMSG_STOP = 5530,
    EMSG_NET_MEDIA_DATA = 11006,
    EMSG_CHANNEL_CLOSED = 11026,
    DATA_KIND_DOWNLOAD = 2,
    // A transfer that broke off before its end mark: the system's "receive failed".
    ERR_CUT_SHORT = -99988,
};

// Posts msg to the head of the object's queue; the post takes over the holder's reference.
int PostToHead(int handle, XAutoRef<XMSG> msg);
// Sends a result to the UI receiver with sender as the message's sender.
void SendResult(int receiver, int sender, int id, int p1, int p2, const char* text, int seq);
// Makes the writer for target (kind as CMediaFile::Create takes it) and opens it on
// "<target>.part"; null when it cannot be opened.
FILE_LIB::CMediaFile* OpenPartWriter(const std::string& target, const char* kind, std::string* partPath);
// Before the first start: 0 when the part file's disk has room to start, else
// EMEDIA_FILE_ERR_NO_SPACE (logged, and the part file removed). A full disk refuses the start
// with its reason; the device is not even asked.
int RoomToStart(const std::string& partPath);
// After the writer was closed: gives a complete download's part file the final name.
// Returns 0, or the error to report instead of success: EMEDIA_FILE_ERR_WRITE (or _NO_SPACE
// for a full disk) when bytes were lost or the rename failed, EMEDIA_FILE_ERR_OPEN when no writer could be opened. A damaged
// file never takes the final name.
int EndFailure(FILE_LIB::CMediaFile* writer, const std::string& partPath, bool complete);
// At the end of a download, after EndFailure: a part file still there (the download did not
// complete, or its file could not take the final name) is removed.
void RemovePart(const std::string& partPath);
// "yyyy-mm-dd_hh:mm:ss".
std::string DateText(int y, int mo, int d, int h, int mi, int s);
// Seconds since 1970 of a local date and time; 0 when the year is below 1.
int64_t LocalSeconds(int y, int mo, int d, int h, int mi, int s);
// Current wall-clock second through the clock seam.
int64_t WallSecond();

} // namespace download
