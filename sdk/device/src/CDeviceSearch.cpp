// Record search requests of the session: the file list (5101, paged) and the minute map (5102).
#include <algorithm>
#include <cstring>
#include <string>
#include "base/XBasic.h"
#include "base/XLog.h"
#include "base/XValues.h"
#include "device/CDeviceV2.h"
#include "device/DevIdUtil.h"
#include "device/DeviceUtil.h"
#include "device/RecordSearch.h"
#include "netsdk/NetSDK.h"

namespace {

// The paging state rides in the pending entry, so it dies with the entry.
class SFileSearchState : public IReferable {
public:
    SFileSearchState(const H264_DVR_FINDINFO& f, int maxCount) : search(f, maxCount) {}
    RecordSearch::CFileSearch search;
};

template <class T>
const T* RecordOf(XMSG* msg) {
    auto* d = dynamic_cast<XData*>(msg->pObject);
    if (!d || !d->data || d->len < (int)sizeof(T)) return nullptr;
    return reinterpret_cast<const T*>(d->data);
}

}  // namespace

void CDeviceV2::OnFindFile(XMSG* msg) {
    if (!m_loginHandle) {
        AnswerLoginError(msg);
        return;
    }
    const H264_DVR_FINDINFO* f = RecordOf<H264_DVR_FINDINFO>(msg);
    if (!f || RecordSearch::FindTimeToTime(f->startTime) >= RecordSearch::FindTimeToTime(f->endTime) ||
        msg->param2 <= 0) {
        msg->SetStr("");
        AnswerInPlace(msg, EE_PARAM);
        return;
    }
    auto* state = new SFileSearchState(*f, msg->param2);
    SPendingRequest e;
    e.Data = XAutoRef<IReferable>(state);  // goes with e unless the entry is kept
    const std::string body = state->search.Body();
    const int seq = SendDevCmd(1440, body.c_str(), std::max(msg->param3, m_timeout2), "OPFileQuery", msg->seq);
    e.RequestId = 5101;
    e.Name = "OPFileQuery";
    e.Extra = msg->param2;
    e.Receiver = msg->hUser;
    e.UserSeq = msg->seq;
    if (AddPending(seq, e) != 0) AnswerInPlace(msg, seq < 0 ? seq : EE_FAILED);
}

void CDeviceV2::OnFindMinuteMap(XMSG* msg) {
    if (!m_loginHandle) {
        AnswerLoginError(msg);
        return;
    }
    const SDevMinuteMapQuery* q = RecordOf<SDevMinuteMapQuery>(msg);
    if (!q || RecordSearch::SystemTimeToTime(q->begin) >= RecordSearch::SystemTimeToTime(q->end)) {
        AnswerInPlace(msg, EE_PARAM);
        return;
    }
    std::string body;
    RecordSearch::BuildFileQueryByTime(&body, *q);
    const int seq = SendDevCmd(1444, body.c_str(), m_timeout2, "OPFileQuery", msg->seq);
    SPendingRequest e;
    e.RequestId = 5102;
    e.Name = "OPFileQuery";
    e.Receiver = msg->hUser;
    e.UserSeq = msg->seq;
    AddPending(seq, e);
}

void CDeviceV2::OnFindFileReply(XMSG* reply, SPendingRequest& e) {
    const int key = reply->param3;
    auto* state = dynamic_cast<SFileSearchState*>(e.Data.Get());
    const SPendingRequest entry = e;  // keeps the search state past the removal of the entry
    if (!state) {
        RemovePending(key);
        return;
    }
    RemovePending(key);
    auto* body = dynamic_cast<XData*>(reply->pObject);
    const char* text = body && body->data ? (const char*)body->data : nullptr;
    const size_t len = text ? strnlen(text, (size_t)std::max(body->len, 0)) : 0;
    RecordSearch::CFileSearch& s = state->search;
    if (!s.OnAnswer(reply->param1, text, len)) {
        const std::string next = s.Body();
        const int seq = SendDevCmd(1440, next.c_str(), m_timeout2, "OPFileQuery", reply->seq);
        if (AddPending(seq, entry) == 0) return;
        // The next page could not be asked for: answer with what was found.
    }
    const auto& files = s.Files();
    XMSG* a = nullptr;
    if (!files.empty()) {
        for (const auto& f : files)
            XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::FindFile:%.*s\n", (int)sizeof(f.sFileName), f.sFileName);
        auto* d = new XData(files.data(), (int)(files.size() * sizeof(H264_DVR_FILE_DATA)), 1);
        // param2: the entries of the device's list that could not be read, left out.
        a = new XMSG(5101, (int)files.size(), s.Skipped(), 0, d->data, DeviceId(), d, entry.UserSeq, entry.Receiver);
    } else {
        // A failure is its error, never an empty day.
        a = new XMSG(5101, s.Error(), s.Error() == 0 ? s.Skipped() : 0, 0, nullptr, "", nullptr, entry.UserSeq,
                     entry.Receiver);
    }
    a->sender = GetHandle();
    PostToUI(entry.Receiver, a);
}

void CDeviceV2::OnMinuteMapReply(XMSG* reply, SPendingRequest& e) {
    const int key = reply->param3;
    const int receiver = e.Receiver;
    RemovePending(key);
    auto* body = dynamic_cast<XData*>(reply->pObject);
    // A failed search passes the device's error on rather than an empty map that looks valid;
    // so does an answer that holds no minute map (the screens would show it as a day without
    // recordings).
    const int result = ReplyRule::Verdict(Asked(ReplyRule::ERequest::MinuteMap, "OPFileQuery"), reply->param1,
                                          body ? body->data : nullptr, body ? (size_t)std::max(body->len, 0) : 0);
    std::vector<uint8_t> block = RecordSearch::MinuteMapBlock(
        result == 0 && body ? body->data : nullptr, result == 0 && body && body->len > 0 ? (size_t)body->len : 0);
    auto* d = new XData(block.data(), (int)block.size(), 1);
    XMSG* a = new XMSG(5102, result, 0, 0, d->data, DeviceId(), d, reply->seq, receiver);
    a->sender = GetHandle();
    PostToUI(receiver, a);
}
