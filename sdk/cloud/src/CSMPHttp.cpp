/*
 * Runs one blocking HTTP or HTTPS exchange on the calling thread. Both public entries lead to
 * Talk, which connects, sends the protocol object's packet and any multipart parts, then reads
 * into one buffer and passes it to the protocol's Parse until that reports an end, an error occurs
 * or time runs out. Status and content stay in the protocol object, and the content is also handed
 * out as XData. The wait hook is shared by all exchanges, hence atomic.
 */
#include "cloud/CSMPHttp.h"
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include "HttpLog.h"
#include "HttpTransport.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XLog.h"
#include "base/XMSG.h"

using cloud_internal::HttpTransport;

namespace {

const int kSendPiece = 1400;

std::atomic<cloud_internal::HttpWaitHook> g_waitHook{nullptr};

void PostProgress(int receiver, int id, int percent, int tag) {
    auto m = MakeRef<XMSG>(id, percent, 0, 0, nullptr, "", nullptr, tag, receiver);
    XBASIC::SendToUI(receiver, m.Get());
}

// Streams the parts of a multipart body, each after its boundary line.
int SendForms(CHttpProtocol* p, HttpTransport& t, int timeoutMs) {
    long long sentBytes = 0;
    int lastPercent = 0;
    int partNo = 0;
    char buf[kSendPiece];
    for (auto& part : p->GetFormList()) {
        // The boundary line shares the buffer with the part's first bytes, so the first read is
        // shortened by HTTP_BOUNDARY_LEN while later reads may fill all 1400 bytes.
        std::memcpy(buf, HTTP_BOUNDARY_LINE, HTTP_BOUNDARY_LEN);
        part->Open();
        long long size = part->GetSize();
        partNo++;
        // partNo was already raised, so parts count from 1: only a fourth or sixth part named
        // "file" reports progress.
        bool report = (partNo == 4 || partNo == 6) && std::strcmp(part->GetName(), "file") == 0;
        int fill = HTTP_BOUNDARY_LEN + part->Read(buf + HTTP_BOUNDARY_LEN, kSendPiece - HTTP_BOUNDARY_LEN);
        for (;;) {
            if (t.Send(buf, fill, timeoutMs) != 0) {
                part->Close();
                return EHTTP_SEND;
            }
            if (report && size > 0) {
                sentBytes += fill;
                int pct = (int)(sentBytes * 100 / size);
                // Integer division keeps messages rare: for a 1400000-byte part sent in full
                // pieces, the percentage moves only at every tenth piece, and the pieces between
                // post nothing.
                if (pct != lastPercent) {
                    if (partNo == 4) {
                        PostProgress(part->GetReceiver(), EHTTP_MSG_UPLOAD_4, pct, part->GetTag());
                    } else if (pct != 100) {
                        if (part->GetTag() == 1) PostProgress(part->GetReceiver(), EHTTP_MSG_UPLOAD_6_TAG1, pct, 1);
                        else if (part->GetTag() == 2) PostProgress(part->GetReceiver(), EHTTP_MSG_UPLOAD_6_TAG2, pct, 2);
                    }
                    lastPercent = pct;
                }
            }
            fill = part->Read(buf, kSendPiece);
            if (fill <= 0) break;
        }
        part->Close();
    }
    if (t.Send(HTTP_BOUNDARY_END, HTTP_BOUNDARY_END_LEN, timeoutMs) != 0) return EHTTP_SEND;
    return 0;
}

} // namespace

void cloud_internal::SetHttpWaitHook(HttpWaitHook hook) { g_waitHook = hook; }

// A size of 100 or less selects 2048000 bytes.
CSMPHttp::CSMPHttp(int bufferSize) : m_bufferSize(bufferSize <= 100 ? 2048000 : bufferSize) {}

int CSMPHttp::HttpTalk(CHttpProtocol* protocol, int timeoutMs, XData** out) {
    return Talk(protocol, timeoutMs, out, false);
}

int CSMPHttp::HttpsTalk(CHttpProtocol* protocol, int timeoutMs, XData** out) {
    XLog_Message(3, 0, "SDK_LOG", "CSMPHttp::HttpsTalk start\n");
    return Talk(protocol, timeoutMs, out, true);
}

int CSMPHttp::Talk(CHttpProtocol* p, int timeoutMs, XData** out, bool tls) {
    // Cleared before any check, so the early returns leave the caller a null pointer and not a
    // stale one.
    if (out) *out = nullptr;
    if (!p || !*p->GetHost()) {
        XLog_Message(3, 0, "SDK_LOG", "CSMPHttp::HttpTalk NO IP\n");
        return EHTTP_NO_HOST;
    }
    // Values outside 1 to 600000 ms fall back to 8000, so 0 and 700000 behave alike.
    const int T = (timeoutMs >= 1 && timeoutMs <= 600000) ? timeoutMs : 8000;
    HttpTransport t(tls);
    if (t.Connect(p->GetHost(), p->GetPort(), T) != 0) return EHTTP_CONNECT;

    int len = 0;
    const char* packet = p->GetPacket(len);
    const std::string what = cloud_internal::HttpLogLine(p);
    XLog_Message(3, 0, "SDK_LOG", "CSMPHttp send[%s] %d bytes\n", what.c_str(), len);
    if (t.Send(packet, len, T) != 0) return EHTTP_SEND;
    if (p->HasFormData()) {
        int r = SendForms(p, t, T);
        if (r != 0) return r;
    }

    // Idle rule: plain TCP waits at least 4001 ms after the last bytes, TLS more than 2000.
    const uint64_t idleMs = tls ? 2001 : 4001;
    // One byte is held back because each read is followed by a terminating zero at buf[used].
    p->SetBodyLimit(m_bufferSize - 1);
    // Large bodies are gathered by the parser: the buffer needs only the head and the
    // first pieces (replies up to the buffer's size still complete).
    std::unique_ptr<char[]> buf(new char[m_bufferSize]);
    int used = 0;
    uint64_t S = XBASIC::MonoMs();
    // S stays at the start of reception and bounds the total time; L moves with every read that
    // brings bytes and measures idleness.
    uint64_t L = S;
    int result = EHTTP_RECV;
    long long received = 0;
    for (;;) {
        int room = m_bufferSize - 1 - used;
        if (room <= 0) break;   // a reply larger than the buffer cannot complete
        int n = t.Recv(buf.get() + used, room, 2);
        if (n < 0) {
            // After -1, ParseClose decides whether the bytes gathered so far form a finished
            // reply; other negative results fail at once.
            if (n == -1 && p->ParseClose(buf.get(), used) == 1) result = EHTTP_OK;
            break;
        }
        uint64_t now = XBASIC::MonoMs();
        if (n == 0) {
            // With T = 8000 on plain TCP, a server that sends nothing is dropped just after 8000
            // ms, since both idle conditions then hold. With T = 1000 the total limit of 2000 ms
            // strikes before the 4001 ms idle time can.
            if (now - S > 2ULL * T || (now - L >= idleMs && now - S > (uint64_t)T)) break;
            if (auto hook = g_waitHook.load()) hook(received, now);
            continue;
        }
        // A server that drips bytes never goes idle: the exchange's hard limit is checked
        // after every read, not only after empty ones.
        if (now - S > 2ULL * T) break;
        used += n;
        received += n;
        buf[used] = 0;
        L = now;
        int r = p->Parse(buf.get(), used);
        if (r == EHTTP_PARSE_DONE) {
            XLog_Message(3, 0, "SDK_LOG", "CSMPHttp reply[%s] status %d, %lld bytes\n", what.c_str(),
                         p->GetStatusCode(), received);
            result = EHTTP_OK;
            break;
        }
        // The parser has taken these bytes, so the next read starts at the front of the buffer.
        // For MORE and HEAD_PART they stay, and the next Parse sees them again with the new ones
        // appended.
        if (r == EHTTP_PARSE_CONSUMED) {
            used = 0;
            continue;
        }
        if (r == EHTTP_PARSE_MORE || r == EHTTP_PARSE_HEAD_PART) continue;
        result = (r == EHTTP_PARSE_FILE || r == EHTTP_PARSE_TOO_BIG) ? EHTTP_SAVE_FILE : EHTTP_BAD_REPLY;
        break;
    }
    t.Close();
    if (result != EHTTP_OK) {
        // A partly written download must not look like a file.
        if (*p->GetSaveFile()) p->ResetReply();
        XLog_Message(6, 0, "SDK_LOG", "CSMPHttp failed[%s] result %d, status %d, %lld bytes\n", what.c_str(), result,
                     p->GetStatusCode(), received);
    }
    // Failed receptions reach this line too, so out can be set although the result is not
    // EHTTP_OK. Detach leaves the reference to the caller.
    if (out) *out = MakeRef<XData>(p->GetContent(), p->GetContentLen(), 1).Detach();
    return result;
}
