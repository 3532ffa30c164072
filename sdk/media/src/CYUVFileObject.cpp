/*
 * Serves a raw YUV file with a header to a parent object by messages. Open takes the header size,
 * picture size and start time from the first 64 bytes. Message 4017 opens the file, posts an
 * information frame and calls ReadPicture, which posts a picture and sets a timer whose message 2
 * calls it again. Seek messages turn a percentage or a time into a byte offset for SeekTo. A file
 * without a usable picture size still opens, but the first ReadPicture closes it.
 */
#include "media/CYUVFileObject.h"
#include <cstring>
#include "base/XBasic.h"
#include "base/XLog.h"
#include "base/XTimer.h"
#include "base/XValues.h"
#include "media/CSTDStream.h"

namespace {
uint32_t Get32(const unsigned char* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
const unsigned char kDefaultInfo[12] = {0, 0, 1, 0xF9, 3, 0, 4, 0, 12, 0, 0, 0};
} // namespace

CYUVFileObject::CYUVFileObject(int hParent, const char* path) : CFileObject(hParent, path) {
    XLOG_TRACE("CYUVFileObject Create\n");
}

CYUVFileObject::~CYUVFileObject() { XLOG_TRACE("CYUVFileObject Destory\n"); }

int CYUVFileObject::Open() {
    if (m_file) return 0;
    int r = CFileObject::Open();
    if (r != 0) return r;
    std::memset(m_head, 0, sizeof m_head);
    // Cleared first, so a short read or rejected sizes leave m_picture at 0, which ReadPicture and
    // SeekTo test for.
    m_picture = m_width = m_height = m_headSize = 0;
    if (std::fread(m_head, 1, 64, m_file) == 64) {
        uint32_t hs = Get32(m_head + 4), w = Get32(m_head + 12), h = Get32(m_head + 16);
        // Sizes beyond what a picture can be are treated as a header without a picture.
        if (hs >= 64 && hs <= 1 << 20 && w >= 1 && h >= 1 && w <= 16384 && h <= 16384) {
            m_headSize = (int)hs;
            m_width = (int)w;
            m_height = (int)h;
            // Luma plus two quarter-size chroma planes: 352x288 gives 152064 bytes. The limit of
            // 16384 per side keeps the product within an int.
            m_picture = m_width * m_height * 3 / 2;
        }
        m_time = Get32(m_head + 20);
    }
    std::fseek(m_file, m_headSize, SEEK_SET);
    return 0;
}

void CYUVFileObject::ReadPicture() {
    if (!m_file) return;
    if (m_picture <= 0) {
        PostToParent(4019, 0, 0);
        Close();
        return;
    }
    std::fseek(m_file, m_headSize, SEEK_SET);
    auto buf = MakeRef<XData>(nullptr, m_picture);
    size_t n = std::fread(buf->data, 1, (size_t)m_picture, m_file);
    if (n == (size_t)m_picture) {
        XBASIC::PostNew(m_parent, 4099, (int)m_begin, m_width, m_height, nullptr, buf.Get(), 0, 0, -1, buf->data);
        XBASIC::SetTimer(GetHandle(), new XMSG(2), 500);
    } else if (n == 0) {
        PostToParent(4019, 0, 0);
        Close();
    } else {
        PostToParent(4021, -99995, 0);
    }
}

void CYUVFileObject::SeekTo(int64_t offset) {
    if (Open() != 0 || m_picture <= 0) return;
    // Rounds down to a whole picture: with 152064-byte pictures, offset 400000 becomes the header
    // size plus 2 * 152064.
    int64_t pos = m_headSize + (int64_t)m_picture * (offset / m_picture);
    std::fseek(m_file, (long)pos, SEEK_SET);
    m_outstanding = 0;
}

int CYUVFileObject::OnMsg(XMSG* msg) {
    switch (msg->id) {
    case 4017: {
        int r = Open();
        if (r != 0) {
            Reply(msg, 4017, r);
            return 0;
        }
        m_begin = m_time < 1 ? 0 : m_time;
        // The length in seconds counts 25 pictures per second and rounds up: 51 pictures give (51
        // + 24) / 25 = 3.
        if (m_headSize < 1 || m_width < 1 || m_height < 1) m_end = 0;
        else m_end = m_begin + ((m_length - m_headSize) / m_picture + 24) / 25;
        _nFileTimes = (int32_t)(m_end - m_begin);
        AnswerOpen(msg, true);
        int n = m_head[24];
        FRAME_INFO* info;
        // The byte at 24 is the length of the data from 25 on; 39 is all that the 64-byte head has
        // left there.
        if (n > 0 && n <= 39) {
            XData* d = new XData(m_head + 25, n);
            info = new FRAME_INFO(d);
        } else {
            info = new FRAME_INFO(new XData(kDefaultInfo, 12));
        }
        info->nType = EMFT_INFO;
        info->nCodec = 0;
        info->nFrameLength = info->pData->len;
        // Data shorter than 8 bytes gets an empty payload that starts at its end.
        info->pPayload = info->pFrame + (info->nFrameLength >= 8 ? 8 : info->nFrameLength);
        info->nPayloadLength = info->nFrameLength >= 8 ? info->nFrameLength - 8 : 0;
        info->nSubType = info->nFrameLength > 4 ? info->pFrame[4] : 0;
        XBASIC::PostNew(m_parent, 4056, (int)info->nFrameLength, 0, 0, nullptr, info, 0, 0, -1, info->pFrame);
        ReadPicture();
        return 0;
    }
    case 4020:
        if (msg->param1 == 1) {
            m_outstanding = 0;
            return 0;
        }
        m_outstanding = m_limit;
        OnPermission(msg);
        return 0;
    case 2:
        ReadPicture();
        return 0;
    case 4047:
        if (msg->param1 >= 0) SeekTo(msg->param1);
        return 0;
    case 4048:
        XBASIC::PostNew(m_parent, 5520);
        if (msg->param1 >= 0 && msg->param1 <= 99) SeekTo((int64_t)msg->param1 * m_length / 100);
        Reply(msg, 4049, 0, msg->seq);
        return 0;
    case 5510:
        if (msg->param1 >= 0) SeekTo((int64_t)msg->param1 * m_length / 100);
        return 0;
    case 4050:
    case 4054: {
        // 4050 carries a time relative to the start, 4054 an absolute one that m_begin is taken
        // from.
        int64_t off = msg->id == 4050 ? msg->param1 : (int64_t)msg->param1 - m_begin;
        XBASIC::PostNew(m_parent, 5520);
        // Times out of range go to offset 0. When _nFileTimes is 0 no time is in range, so the
        // division is never reached.
        int64_t pos = off >= 0 && off < _nFileTimes ? m_length * off / _nFileTimes : 0;
        SeekTo(pos);
        Reply(msg, 4051, 0, msg->seq);
        return 0;
    }
    default:
        return CFileObject::OnMsg(msg);
    }
}
