/*
 * Streams a recorded file to a parent object as messages, with the parent setting the pace. OnMsg
 * turns request 4017 into an index, an open file, an answer with the time range and a first read.
 * ReadNext then posts chunks as 4009 and wakes itself with message 2 until m_outstanding reaches
 * the limit, when it sends 4020 and waits; a 4020 whose param1 is 1 clears the count and reading
 * goes on. Seeks open the file if needed, move its position and clear the same count before they
 * read.
 */
#include "media/CFileObject.h"
#include <algorithm>
#include <cstring>
#include <ctime>
#include "base/OSUtil.h"
#include "base/XBasic.h"
#include "base/XLog.h"
#include "base/XTimer.h"
#include "base/XValues.h"
#include "media/CFieshJPGObject.h"
#include "media/CH264File.h"
#include "media/CYUVFileObject.h"
#include "media/XStreamParser.h"

namespace {
bool EndsWith(const std::string& s, const char* end) {
    size_t n = std::strlen(end);
    return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
}

// Files of 2 GiB or more are read only up to the largest signed 32-bit offset.
constexpr int64_t kMaxLength = 0x7FFFFFFF;

// Feeds the file to the parser in blocks of readSize and passes each frame to onFrame until that
// returns true. Only a failed open gives -1; an empty file or an early stop gives 0. The frame is
// released after the call, so onFrame must copy the fields it wants to keep.
template <class F>
int ParseFile(const char* path, int readSize, F&& onFrame) {
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return -1;
    XStreamParser parser;
    std::vector<unsigned char> buf((size_t)readSize);
    bool stop = false;
    size_t n;
    while (!stop && (n = std::fread(buf.data(), 1, buf.size(), f)) > 0) {
        parser.PushData(buf.data(), (int)n);
        while (!stop) {
            auto fr = XAutoRef<FRAME_INFO>::Adopt(parser.GetNextFrame());
            if (!fr) break;
            stop = onFrame(fr.Get());
        }
    }
    while (!stop) {
        auto fr = XAutoRef<FRAME_INFO>::Adopt(parser.GetNextFrameFlush());
        if (!fr) break;
        stop = onFrame(fr.Get());
    }
    std::fclose(f);
    return 0;
}

std::string FormatTime(int64_t t) {
    OS::SDateTime dt{};
    OS::ToSystemTime((time_t)t, dt);
    char s[64];
    std::snprintf(s, sizeof s, "%04d-%02d-%02d %02d:%02d:%02d", (int)dt.year, (int)dt.month,
                  (int)dt.day, (int)dt.hour, (int)dt.minute, (int)dt.second);
    return s;
}
} // namespace

// A name ending in "jpeg" needs its own test because it does not end in "jpg". A null path or any
// other ending gives the plain byte streamer.
int CFileObject::Create(int hParent, const char* path) {
    std::string p = path ? path : "";
    CFileObject* o;
    if (EndsWith(p, ".mp4")) o = new CH264File(hParent, p.c_str());
    else if (EndsWith(p, "yuv")) o = new CYUVFileObject(hParent, p.c_str());
    else if (EndsWith(p, "jpg") || EndsWith(p, "jpeg")) o = new CFieshJPGObject(hParent, p.c_str());
    else o = new CFileObject(hParent, p.c_str());
    return o->GetHandle();
}

CFileObject::CFileObject(int hParent, const char* path)
    : XBASIC::CMSGObject(hParent, XBASIC::GetRunDriver()), m_path(path ? path : "") {
    m_isH264Plus = ProbeH264Plus(m_path.c_str());
    XLOG_TRACE("CFileObject Create\n");
}

CFileObject::~CFileObject() {
    CFileObject::Close();
    XLOG_TRACE("CFileObject Destory\n");
}

// True when a time info frame comes before the third key frame. Key, key, info gives true; key,
// key, key stops the parse with false, so the rest of a plain file is not read.
bool CFileObject::ProbeH264Plus(const char* path) {
    bool plus = false;
    int keys = 0;
    ParseFile(path, 6144, [&](FRAME_INFO* f) {
        if (f->nType == EMFT_INFO && f->nSubType == EMIS_TIME) plus = true;
        else if (f->IsKeyFrame()) ++keys;
        return plus || keys >= 3;
    });
    return plus;
}

int CFileObject::BuildKeyIndex(const char* path, std::vector<KeyEntry>& out) {
    out.clear();
    int r = ParseFile(path, 10240, [&](FRAME_INFO* f) {
        if (f->IsKeyFrame()) out.push_back({f->nTimeStamp / 1000, f->nFilePos});
        return false;
    });
    return r < 0 ? -1 : (int)out.size();
}

// An info frame marks the next video frame instead of getting an entry itself. For key, P, info, P
// the flags are 0, 0, 1; TimeSeek treats a flagged frame as a place where reading may restart.
int CFileObject::BuildFrameIndex(const char* path, std::vector<FrameEntry>& out) {
    out.clear();
    int32_t pending = 0;
    int r = ParseFile(path, 10240, [&](FRAME_INFO* f) {
        if (f->nType == EMFT_INFO && f->nSubType == EMIS_TIME) pending = 1;
        else if (f->IsVideo()) {
            out.push_back({f->nTimeStamp / 1000, pending, f->nSubType, f->nFilePos});
            pending = 0;
        }
        return false;
    });
    return r < 0 ? -1 : (int)out.size();
}

// For a file that is not H264Plus, an index without entries still returns 1, with both times 0.
// For an H264Plus file, no frames or a failed open is passed back as 0 or -1.
int CFileObject::BuildIndex() {
    if (!m_isH264Plus) {
        BuildKeyIndex(m_path.c_str(), m_keys);
        m_begin = m_keys.empty() ? 0 : m_keys.front().time;
        m_end = m_keys.size() >= 2 ? m_keys.back().time : m_begin;
    } else {
        int r = BuildFrameIndex(m_path.c_str(), m_frames);
        if (r <= 0) return r;
        m_begin = 0;
        for (const auto& e : m_frames)
            if (e.subtype == EMFS_KEY) { m_begin = e.time; break; }
        m_end = m_frames.size() >= 2 ? m_frames.back().time : 0;
    }
    // A single H264Plus frame leaves m_end at 0, and this lifts it to m_begin. Both ends count, so
    // times 100 to 109 give _nFileTimes of 10, and the smallest value is 1.
    if (m_end < m_begin) m_end = m_begin;
    _nFileTimes = (int32_t)(m_end - m_begin + 1);
    return 1;
}

int CFileObject::Open() {
    if (m_file) return 0;
    m_file = std::fopen(m_path.c_str(), "rb");
    if (!m_file) return -99997;
    std::fseek(m_file, 0, SEEK_END);
    m_length = std::min<int64_t>((int64_t)std::ftell(m_file), kMaxLength);
    std::fseek(m_file, 0, SEEK_SET);
    return 0;
}

int CFileObject::Close() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
    return 0;
}

void CFileObject::Reply(XMSG* req, int id, int p1, int seq) {
    XBASIC::PostNew(req->sender, id, p1, 0, 0, nullptr, nullptr, seq, req->hUser);
}

void CFileObject::AnswerOpen(XMSG* req, bool withRequestIds) {
    char text[256];
    std::snprintf(text, sizeof text, "length=%d;beginTime=%s;endTime=%s;TotalTimes=%d", (int)m_length,
                  FormatTime(m_begin).c_str(), FormatTime(m_end).c_str(), _nFileTimes);
    auto m = MakeRef<XMSG>(4017, 0, (int)m_begin, (int)(uint32_t)m_end, nullptr, text, nullptr,
                           withRequestIds ? req->seq : 0, withRequestIds ? req->hUser : 0);
    m->sender = GetHandle();
    XBASIC::PostMsg(req->sender, std::move(m));
    if (withRequestIds) XLOG_TRACE("FileInfo[%s]\n", text);
}

// Sends at most one chunk. Posting message 2 instead of looping lets a close or a seek waiting in
// the queue run between two chunks.
void CFileObject::ReadNext() {
    if (!m_file || m_outstanding >= m_limit) return;
    auto buf = MakeRef<XData>(nullptr, CHUNK);
    size_t n = 0;
    // The read is bounded by m_length, so a position at or past it takes the end path below.
    int64_t room = m_length - (int64_t)std::ftell(m_file);
    if (room > 0) n = std::fread(buf->data, 1, (size_t)std::min<int64_t>(CHUNK, room), m_file);
    if (n == 0) {
        buf.Reset();
        PostToParent(4019, 0, 0);
        Close();
        PostToParent(4021, -99995, 0);
        return;
    }
    buf->len = (int)n;
    XBASIC::PostNew(m_parent, 4009, (int)n, 0, 0, nullptr, buf.Get(), 0, 0, -1, buf->data);
    buf.Reset();
    m_outstanding += (int64_t)n;
    if (m_outstanding < LIMIT) XBASIC::PostNew(GetHandle(), 2);
    else PostToParent(4020, 0, 0);
    if (n != CHUNK) PostToParent(4021, -99995, 0);
}

// Any param1 other than 1 is a refusal: request 4020 goes to the parent again through a timer of
// 500. The sender is filled in by hand so that the parent can answer this object.
void CFileObject::OnPermission(XMSG* msg) {
    if (msg->param1 == 1) {
        m_outstanding = 0;
        ReadNext();
        return;
    }
    XMSG* again = new XMSG(4020, 0);
    again->sender = GetHandle();
    XBASIC::SetTimer(m_parent, again, 500);
}

// With answer set, only 0 to 99 moves the position, but 4049 is sent either way. Without it there
// is no reply.
void CFileObject::PercentSeek(int percent, bool answer, XMSG* msg) {
    if (answer) {
        // Cleared at once rather than by a posted 5520: that message would also drop the
        // chunks read from the new position, which reach the decoder's queue behind it.
        XBASIC::SetIntAttr(m_parent, 100, 0);
        if (percent >= 0 && percent <= 99 && Open() == 0) {
            // The product needs 64 bits: 50 percent of 1,000,000,000 bytes passes through
            // 50,000,000,000 before the division.
            std::fseek(m_file, (long)((int64_t)percent * m_length / 100), SEEK_SET);
            m_outstanding = 0;
            ReadNext();
        }
        Reply(msg, 4049, 0, msg->seq);
        return;
    }
    // Any percent whose position is not before the file's start; one past its end reads the end.
    if ((int64_t)percent * m_length < -99 || Open() != 0) return;
    // Division truncates toward zero, so -1 percent of 50 bytes is -50 / 100, position 0.
    const int64_t pos = std::max<int64_t>(0, (int64_t)percent * m_length / 100);
    std::fseek(m_file, (long)pos, SEEK_SET);
    m_outstanding = 0;
    ReadNext();
}

// The offset counts from the start of the recording: 4050 passes it as it comes, 4054 subtracts
// m_begin first. Each way out posts 4051. An offset outside 0 to _nFileTimes - 1 reads from byte
// 0.
void CFileObject::TimeSeek(XMSG* msg, int64_t offset) {
    if (m_isH264Plus && m_frames.empty() && BuildIndex() <= 0) {
        Reply(msg, 4051, -100000, msg->seq);
        return;
    }
    XLOG_TRACE("EMSG_SET_PLAY_TIME ADD [%d] _nFileTimes[%d], _isH264Plus[%d]\n", (int)offset,
               _nFileTimes, (int)m_isH264Plus);
    if (Open() != 0 || msg->param1 < 0) {
        Reply(msg, 4051, 0, msg->seq);
        return;
    }
    XBASIC::SetIntAttr(m_parent, 100, 0);
    m_outstanding = 0;
    int64_t pos = 0;
    int64_t skipTo = -1;  // a key frame sent alone before a flagged P frame
    int64_t skipEnd = -1;
    if (offset >= 0 && _nFileTimes >= 1 && offset < _nFileTimes) {
        if (!m_isH264Plus) {
            // An estimate that takes the bytes as evenly spread over time: offset 30 of 120 in
            // 1,000,000 bytes gives 250,000, which need not be the start of a frame.
            pos = m_length * offset / _nFileTimes;
        } else {
            const auto& fr = m_frames;
            int64_t t = fr.front().time + offset;
            // Finds the first entry later than t, and the step back gives the last one at or
            // before it. With times 10, 10, 11 and t of 10, i is 1. The index must be in time
            // order.
            auto it = std::upper_bound(fr.begin(), fr.end(), t,
                                       [](int64_t v, const FrameEntry& e) { return v < e.time; });
            size_t i = it == fr.begin() ? 0 : (size_t)(it - fr.begin()) - 1;
            long found = -1;
            bool ok = false;
            // Walks back to the nearest key frame or flagged frame. A flagged one also needs the
            // key frame before it: with key, P, P, flagged P, P and the last as target, entry 0 is
            // sent alone up to the position of entry 1, and reading goes on at entry 3.
            for (long j = (long)i; j >= 0; --j) {
                if (fr[j].subtype == EMFS_KEY) { pos = fr[j].pos; ok = true; found = j; break; }
                if (fr[j].flag) {
                    found = j;
                    for (long k = j - 1; k >= 0; --k)
                        if (fr[k].subtype == EMFS_KEY) {
                            skipTo = fr[k].pos;
                            skipEnd = (size_t)k + 1 < fr.size() ? fr[k + 1].pos : m_length;
                            pos = fr[j].pos;
                            ok = true;
                            break;
                        }
                    break;
                }
            }
            // Looks forward only when nothing usable lies behind. A flagged frame without an
            // earlier key frame does not get here with found below 0, so it ends in the -100000
            // answer.
            if (found < 0) {
                for (size_t j = i + 1; j < fr.size(); ++j)
                    if (fr[j].subtype == EMFS_KEY) { pos = fr[j].pos; ok = true; break; }
            }
            if (!ok) {
                XLog_Message(6, 0, "SDK_LOG", "#################NOT FIND I Frame\n");
                Reply(msg, 4051, -100000, msg->seq);
                return;
            }
        }
    }
    // The lone key frame goes out as one 4009 block and counts toward m_outstanding like any
    // chunk. The 64 MiB cap also keeps the size within an int.
    if (skipTo >= 0 && skipEnd > skipTo && skipEnd - skipTo <= 64 * 1024 * 1024) {
        auto buf = MakeRef<XData>(nullptr, (int)(skipEnd - skipTo));
        std::fseek(m_file, (long)skipTo, SEEK_SET);
        size_t n = std::fread(buf->data, 1, (size_t)buf->len, m_file);
        if (n > 0) {
            buf->len = (int)n;
            XBASIC::PostNew(m_parent, 4009, (int)n, 0, 0, nullptr, buf.Get(), 0, 0, -1, buf->data);
            m_outstanding += (int64_t)n;
        }
    }
    // Reading the key frame moved the file position, so the seek to the real target has to come
    // after it.
    std::fseek(m_file, (long)std::clamp<int64_t>(pos, 0, m_length), SEEK_SET);
    ReadNext();
    Reply(msg, 4051, 0, msg->seq);
}

int CFileObject::OnMsg(XMSG* msg) {
    switch (msg->id) {
    case 4017: {
        if (m_isH264Plus) {
            int r = BuildIndex();
            if (r <= 0) {
                Reply(msg, 4017, r);
                return 0;
            }
        } else {
            BuildIndex();
        }
        int r = Open();
        if (r != 0) {
            Reply(msg, 4017, r);
            return 0;
        }
        AnswerOpen(msg, false);
        ReadNext();
        return 0;
    }
    case 4018:
        Close();
        Reply(msg, 4018, 0, msg->seq);
        return 0;
    case 4024:
    case 5502:
        Close();
        return 0;
    case 4020:
        OnPermission(msg);
        return 0;
    case 2:
        ReadNext();
        return 0;
    case 4047:
        if (msg->param1 >= 0 && Open() == 0) {
            std::fseek(m_file, msg->param1, SEEK_SET);
            m_outstanding = 0;
            ReadNext();
        }
        return 0;
    case 4048:
        PercentSeek(msg->param1, true, msg);
        return 0;
    case 5510:
        PercentSeek(msg->param1, false, msg);
        return 0;
    case 4050:
        TimeSeek(msg, msg->param1);
        return 0;
    case 4054:
        TimeSeek(msg, (int64_t)msg->param1 - m_begin);
        return 0;
    default:
        return XBASIC::CMSGObject::OnMsg(msg);
    }
}
