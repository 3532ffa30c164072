#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "base/CMSGObject.h"

// Local playback source: reads one local media file and feeds it to its parent (a decode
// scheduler) as if it came from a device. The player talks to it by messages:
//   4017 open (answer 4017: param1 0 or error, param2/param3 begin/end time, text
//        "length=..;beginTime=..;endTime=..;TotalTimes=.."), 4018 close (answer 4018 {0}),
//   4024 / 5502 close without answer, 4047 byte seek, 4048 percent seek (answer 4049 {0}),
//   4050 time seek from the begin / 4054 absolute time seek (answer 4051 {0 or -100000}),
//   5510 percent seek without answer.
// To the parent: 4009 raw chunks, 4056 frames (FRAME_INFO object), 4099 decoded pictures,
// 4019 end of data, 4020 {0} "may I send more" (the parent answers 4020 {1}), 4021 {-99995}
// short read, 5520 drop what is buffered (before a seek).
class CFileObject : public XBASIC::CMSGObject {
public:
    enum { CHUNK = 20480, LIMIT = 40960 };
    struct KeyEntry { int64_t time; int64_t pos; };
    struct FrameEntry { int64_t time; int32_t flag; int32_t subtype; int64_t pos; };

    // Makes the source for a file name: ".mp4" MP4 reader, "yuv" picture file, "jpg"/"jpeg"
    // picture, anything else raw device stream. Endings compare with case.
    static int Create(int hParent, const char* path);

    CFileObject(int hParent, const char* path);
    ~CFileObject() override;
    int OnMsg(XMSG* msg) override;
    // 0; -99997 the file cannot be opened.
    virtual int Open();
    virtual int Close();

    bool IsH264Plus() const { return m_isH264Plus; }
    int64_t BeginTime() const { return m_begin; }
    int64_t EndTime() const { return m_end; }
    int FileTimes() const { return _nFileTimes; }
    int64_t FileLength() const { return m_length; }
    int64_t Position() const { return m_file ? (int64_t)std::ftell(m_file) : -1; }
    const std::vector<KeyEntry>& KeyIndex() const { return m_keys; }
    const std::vector<FrameEntry>& FrameIndex() const { return m_frames; }

    // 1 when the file carries date-time info frames, 0 when not (also unreadable files).
    static bool ProbeH264Plus(const char* path);
    // Key-frame index of a raw stream file; -1 when it cannot be opened, else the entries.
    static int BuildKeyIndex(const char* path, std::vector<KeyEntry>& out);
    static int BuildFrameIndex(const char* path, std::vector<FrameEntry>& out);

protected:
    void ReadNext();
    void OnPermission(XMSG* msg);
    void AnswerOpen(XMSG* msg, bool withRequestIds);
    void PercentSeek(int percent, bool answer, XMSG* msg);
    void TimeSeek(XMSG* msg, int64_t offset);
    int BuildIndex();
    void Reply(XMSG* req, int id, int p1, int seq = 0);

    std::string m_path;
    FILE* m_file = nullptr;
    int64_t m_length = 0;
    int64_t m_outstanding = 0;
    int64_t m_limit = LIMIT;
    int64_t m_begin = 0, m_end = 0;
    int32_t _nFileTimes = 0;
    std::vector<KeyEntry> m_keys;
    std::vector<FrameEntry> m_frames;
    bool m_isH264Plus = false;
};
