#include "media/CDataParser.h"
#include <algorithm>
#include <cstring>
#include "base/XBasic.h"

CDataParser::CDataParser(int headerCapacity)
    : m_headerCapacity(headerCapacity < 1 ? 1 : headerCapacity),
      m_header(new unsigned char[(size_t)m_headerCapacity]) {}

CDataParser::~CDataParser() {
    delete[] m_header;
}

int CDataParser::SetTarget(int handle) {
    m_target = handle;
    return 0;
}

int CDataParser::SetSender(int handle) {
    m_sender = handle;
    return 0;
}

int CDataParser::Reset() {
    m_held = 0;
    m_seeking = false;
    m_frame.Reset();
    m_missing = 0;
    m_filled = 0;
    return 0;
}

int CDataParser::OnFrame(XData* frame) {
    auto msg = MakeRef<XMSG>(1, frame->len, 0, 0, frame->data, nullptr, frame, 0, 0);
    msg->sender = m_sender;
    return XBASIC::PostMsg(m_target, std::move(msg));
}

int CDataParser::GetFrameLength(const unsigned char*, int, const unsigned char*, int len) {
    return len;
}

int CDataParser::FindSync(const unsigned char*, int, const unsigned char*, int) { return -1; }

int CDataParser::PushData(const unsigned char* data, int len) {
    if (!data || len <= 0) return 0;
    while (len > 0) {
        if (m_frame) {
            int k = m_missing < len ? m_missing : len;
            std::memcpy(m_frame->data + m_filled, data, (size_t)k);
            m_filled += k;
            m_missing -= k;
            data += k;
            len -= k;
            if (m_missing == 0) {
                XAutoRef<XData> f = std::move(m_frame);
                m_filled = 0;
                OnFrame(f.Get());
            }
            continue;
        }
        // While seeking after damage the held bytes are the unjudged end of the damage: the
        // search goes on through them, not from a header read there.
        int L = m_seeking ? -1 : GetFrameLength(m_header, m_held, data, len);
        if (L == 0) {
            // A subclass asks for more only while held + new bytes are under its header size.
            int room = m_headerCapacity - m_held;
            int k = len < room ? len : room;
            std::memcpy(m_header + m_held, data, (size_t)k);
            m_held += k;
            return 0;
        }
        if (L > 0) {
            auto f = MakeRef<XData>(nullptr, L);
            if (L >= m_held) {
                std::memcpy(f->data, m_header, (size_t)m_held);
                m_filled = m_held;
                m_missing = L - m_held;
                m_held = 0;
                if (m_missing == 0) {
                    m_filled = 0;
                    OnFrame(f.Get());
                } else {
                    m_frame = std::move(f);
                }
            } else {
                // A record shorter than the bytes held for its header: it takes its own
                // bytes and the rest stays held as the start of the next record.
                std::memcpy(f->data, m_header, (size_t)L);
                std::memmove(m_header, m_header + L, (size_t)(m_held - L));
                m_held -= L;
                OnFrame(f.Get());
            }
            continue;
        }
        int s = FindSync(m_header, m_held, data, len);
        if (s < 1 || s >= m_held + len) {
            // Nothing to resume at yet: all goes but the last bytes a sync mark may begin in
            // (the search goes on there with the next piece of input).
            const int total = m_held + len;
            unsigned char tail[16];
            const int keep = std::max(0, std::min({SyncMarkKept(), total, m_headerCapacity, (int)sizeof tail}));
            // The tail may straddle the held bytes and the new ones.
            for (int i = 0; i < keep; i++) {
                const int at = total - keep + i;
                tail[i] = at < m_held ? m_header[at] : data[at - m_held];
            }
            if (keep > 0) std::memcpy(m_header, tail, (size_t)keep);
            m_held = keep;
            m_seeking = keep > 0;
            OnSkipped(total - keep);
            return 0;
        }
        m_seeking = false;
        if (s >= m_held) {
            int skip = s - m_held;
            data += skip;
            len -= skip;
            m_held = 0;
        } else {
            std::memmove(m_header, m_header + s, (size_t)(m_held - s));
            m_held -= s;
        }
    }
    return 0;
}
