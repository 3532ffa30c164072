// Smaller device requests of the session: device options (5122, answered by 11013, 11022,
// 11023 and the option command 5140), device pictures through a bounded queue (5133, 5134),
// sleep through the wake-up server (5141, 4104), data upload (5135, 5136) and the record
// thumbnail synchroniser (5123, 5124).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <cjson/cJSON.h>
#include "base/CXJson.h"
#include "base/OSUtil.h"
#include "base/XBasic.h"
#include "base/XLog.h"
#include "base/XLogClient.h"
#include "base/XValues.h"
#include "device/CDataCenter.h"
#include "device/CDeviceV2.h"
#include "device/CSynDevRecImage.h"
#include "device/DevIdUtil.h"
#include "device/DeviceOptions.h"
#include "device/DeviceUtil.h"
#include "device/IDeviceCloud.h"
#include "netsdk/NetSDK.h"

namespace {

// The caller's record at pData, when it lies whole inside the message's data object (or the
// message carries none to check against).
template <class T>
const T* RecordAt(XMSG* msg, size_t* tail = nullptr) {
    // A null return leaves *tail untouched, so callers set it beforehand. With a data object of 40
    // bytes and a 24-byte T at its start, tail becomes 16, the bytes that follow the record.
    if (!msg->pData) return nullptr;
    if (auto* d = dynamic_cast<XData*>(msg->pObject)) {
        const auto* p = (const unsigned char*)msg->pData;
        if (p < d->data || p + sizeof(T) > d->data + d->len) return nullptr;
        if (tail) *tail = (size_t)(d->data + d->len - p) - sizeof(T);
    } else if (tail) {
        *tail = 0;
    }
    return reinterpret_cast<const T*>(msg->pData);
}

// A positive len is an upper limit and the text still ends at the first NUL inside it. With len 0
// or less the data must be NUL-terminated.
std::string TextOf(const void* data, int len) {
    if (!data) return "";
    const char* s = (const char*)data;
    return len > 0 ? std::string(s, strnlen(s, (size_t)len)) : std::string(s);
}

// Gives -1 for a null or empty path, a missing file or anything but a regular file. An existing
// empty file gives 0, so a result of 0 or more means that there is a file to deal with.
long FileBytes(const char* path) {
    struct stat st;
    if (!path || !*path || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return (long)st.st_size;
}

// Appends a device's bytes to a local file (created 0600). 0 or -1.
int AppendFile(const char* path, const void* data, int len) {
    if (!path || !*path || !data || len <= 0) return -1;
    int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    const char* p = (const char*)data;
    int left = len;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped. When a
    // later write fails, the bytes already appended stay in the file.
    while (left > 0) {
        ssize_t n = ::write(fd, p, (size_t)left);
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        p += n;
        left -= (int)n;
    }
    // A failing close counts as a failed append too, since some write errors are reported only
    // then.
    return ::close(fd) == 0 ? 0 : -1;
}

// A file of 99 bytes doesn't count as a finished picture and is asked for again; one of 100 bytes
// is answered from disk.
constexpr int kPictureMinBytes = 100;
// Both the largest queue limit a caller may choose and the limit used when its choice is out of
// range.
constexpr int kPictureQueueMax = 40;

} // namespace

// ---------------------------------------------------------------- device options (5122)

void CDeviceV2::OnOption(XMSG* msg) {
    msg->param1 = m_lastLoginError;
    const SDevOptionRecord* rec = RecordAt<SDevOptionRecord>(msg);
    // A missing record gives sub-option 0 here and is refused only after the login check, so
    // without a login the caller gets the login error rather than EE_PARAM.
    const int subOp = rec ? rec->subOp : 0;
    msg->param3 = subOp;
    if (!m_loginHandle) {
        AnswerLoginError(msg);
        return;
    }
    msg->param1 = EE_FAILED;
    if (!rec) {
        AnswerInPlace(msg, EE_PARAM);
        return;
    }
    // Filled in by the cases below and stored under the sequence number of the network request, by
    // which the reply finds it again.
    SPendingRequest e;
    e.RequestId = EMSG_DEV_OPTION;
    e.Receiver = msg->hUser;
    switch (subOp) {
    case EDOPT_STORAGEMANAGE:
        XLog_Message(3, 0, "SDK_LOG", "EDOPT_STORAGEMANAGE ");
        AnswerInPlace(msg, EE_FAILED);
        return;
    case EDOPT_DEV_SNAP: {
        // The path in rec->name and msg->hUser travel with the request: OnSnapReply takes the file
        // to write from reply->str and the receiver from reply->seq. The caller's own sequence
        // number therefore has to wait in the pending entry.
        const int seq = MNetSDK::PostMsg(m_hNetDevice, GetHandle(), MNetSDK::ECMD_SNAP, rec->type, m_timeout2,
                                         rec->name ? rec->name : "", nullptr, 0, msg->hUser);
        e.UserSeq = rec->userSeq;
        // A request that can't be recorded is answered at once. A negative seq is itself the error
        // code; otherwise the answer is EE_FAILED.
        if (AddPending(seq, e) != 0) AnswerInPlace(msg, seq < 0 ? seq : EE_FAILED);
        return;
    }
    case EDOPT_OPEN_TRANSCOM: {
        CMSGObject::StoreIntAttr(EDEV_ATTR_TRANSCOM_RECEIVER, rec->value);
        XBASIC::XCallTrace trace("OpenTransComChannel(CDeviceV2:EMSG_DEV_OPTION)", "device = %s, type = %d", DeviceId(),
                                 rec->type);
        // The first field is 0 to open the channel and 1 to close it; opening also passes this
        // object's handle, while closing passes 0.
        MNetSDK::STransComSubscribe b{0, rec->type, GetHandle()};
        const int seq = MNetSDK::PostMsg(m_hNetDevice, GetHandle(), MNetSDK::ECMD_TRANS_SUBSCRIBE, 0, m_timeout2,
                                         nullptr, &b, (int)sizeof(b), 0);
        e.Name = "OpenTransCom";
        e.Extra = EDOPT_OPEN_TRANSCOM;
        e.UserSeq = msg->seq;
        m_transComType = rec->type;
        if (AddPending(seq, e) != 0) AnswerInPlace(msg, seq < 0 ? seq : EE_FAILED);
        return;
    }
    case EDOPT_CLOSE_TRANSCOM: {
        XBASIC::XCallTrace trace("CloseTransComChannel(CDeviceV2:EMSG_DEV_OPTION)", "device = %s, nType = %d",
                                 DeviceId(), rec->type);
        MNetSDK::STransComSubscribe b{1, rec->type, 0};
        const int seq = MNetSDK::PostMsg(m_hNetDevice, GetHandle(), MNetSDK::ECMD_TRANS_SUBSCRIBE, 0, m_timeout2,
                                         nullptr, &b, (int)sizeof(b), 0);
        e.Name = "CloseTransCom";
        e.Extra = EDOPT_CLOSE_TRANSCOM;
        e.UserSeq = msg->seq;
        AddPending(seq, e);
        // Cleared without waiting for the device's reply, so a write that follows is refused with
        // -11502 straight away.
        m_transComOpen = 0;
        AnswerInPlace(msg, EE_FAILED);
        return;
    }
    case EDOPT_TRANSCOM_WRITE: {
        XBASIC::XCallTrace trace("SerialWrite(CDeviceV2:EMSG_DEV_OPTION)", "device = %s, nType = %d, nBufLen = %d",
                                 DeviceId(), rec->type, rec->dataLen);
        // A positive value moves the channel's data to another receiver, even if the write itself
        // is then refused. Zero or less keeps the receiver set earlier.
        if (rec->value > 0) CMSGObject::StoreIntAttr(EDEV_ATTR_TRANSCOM_RECEIVER, rec->value);
        if (!m_transComOpen) {
            AnswerInPlace(msg, -11502);
            return;
        }
        if (!rec->data || rec->dataLen <= 0) {
            AnswerInPlace(msg, EE_PARAM);
            return;
        }
        const int seq = MNetSDK::PostMsg(m_hNetDevice, GetHandle(), MNetSDK::ECMD_TRANS_DATA, rec->type, m_timeout2,
                                         nullptr, rec->data, rec->dataLen, 0);
        e.Name = "TransComWrite";
        e.Extra = EDOPT_TRANSCOM_WRITE;
        e.UserSeq = msg->seq;
        if (AddPending(seq, e) != 0) AnswerInPlace(msg, seq < 0 ? seq : EE_FAILED);
        return;
    }
    case EDOPT_DEV_CMD:
    case EDOPT_DEV_CMD2: {
        const std::string name = rec->name ? rec->name : "";
        const std::string body = TextOf(rec->data, rec->dataLen);
        // The record can lengthen the session's timeout but not shorten it: with m_timeout2 at
        // 5000, a timeoutMs of 3000 gives 5000 and one of 8000 gives 8000.
        const int seq = SendDevCmd(rec->type, body.c_str(), std::max(rec->timeoutMs, m_timeout2), name.c_str(),
                                   rec->userSeq);
        e.RequestId = EMSG_DEV_OPTION_CMD;
        e.Extra = subOp;
        e.Name = name;
        e.UserSeq = rec->userSeq;
        // Keeps the record's own bytes for OnOptionCmdReply, which reads subOp and value from
        // them. The name is kept apart in e.Name; the record's pointers must not be followed when
        // the reply comes.
        e.Data = XAutoRef<IReferable>(new XData(rec, (int)sizeof(*rec), 1));
        if (AddPending(seq, e) != 0) AnswerInPlace(msg, seq < 0 ? seq : EE_FAILED);
        return;
    }
    default:
        AnswerInPlace(msg, EE_FAILED);
        return;
    }
}

void CDeviceV2::OnOptionCmdReply(XMSG* reply, SPendingRequest& e) {
    const int key = reply->param3;
    // The entry is copied because its name, sequence number and receiver are needed to build and
    // post the answer, and the last of them is used after RemovePending.
    const SPendingRequest entry = e;
    int subOp = 0, value = 0;
    // Without a complete record in the entry, subOp and value stay 0 and the answer is still sent.
    if (auto* d = dynamic_cast<XData*>(entry.Data.Get()); d && d->len >= (int)sizeof(SDevOptionRecord)) {
        const auto* rec = reinterpret_cast<const SDevOptionRecord*>(d->data);
        subOp = rec->subOp;
        value = rec->value;
    }
    auto* body = dynamic_cast<XData*>(reply->pObject);
    XMSG* a;
    if (reply->param1 != 0) {
        a = new XMSG(EMSG_DEV_OPTION, ErrorFromResult(reply->param1), value, subOp, nullptr, entry.Name.c_str(), nullptr,
                     entry.UserSeq, entry.Receiver);
    } else {
        bool ok = false;
        // A negative body length is raised to 0, as the cast to size_t would turn it into a huge
        // one. The value r counts only if ok is set; otherwise the answer is EE_FAILED without
        // data.
        const int r = body ? OptionReplyResult((const char*)body->data, (size_t)std::max(body->len, 0), value, &ok)
                           : EE_FAILED;
        if (ok) {
            // The data pointer points into body, so body goes along as the message's object.
            a = new XMSG(EMSG_DEV_OPTION, r, value, subOp, body->data, entry.Name.c_str(), body, entry.UserSeq,
                         entry.Receiver);
        } else {
            a = new XMSG(EMSG_DEV_OPTION, EE_FAILED, value, subOp, nullptr, entry.Name.c_str(), nullptr, entry.UserSeq,
                         entry.Receiver);
        }
    }
    a->sender = GetHandle();
    RemovePending(key);
    PostToUI(entry.Receiver, a);
}

// Writes the picture to the path in reply->str and turns the reply itself into the answer. Without
// a pending entry the answer still goes out, with sequence number 0.
void CDeviceV2::OnSnapReply(XMSG* reply) {
    int userSeq = 0;
    if (SPendingRequest* e = FindPending(reply->param3)) {
        userSeq = e->UserSeq;
        RemovePending(reply->param3);
    }
    int r = reply->param1 == 0 ? 0 : ErrorFromResult(reply->param1);
    if (r == 0) {
        auto* body = dynamic_cast<XData*>(reply->pObject);
        // A reply that reports success but brings no bytes becomes -400017, and no file is
        // written.
        if (!body || body->len <= 0) r = -400017;
        else if (OS::WriteFileAtomic(reply->str, body->data, (size_t)body->len) != 0) r = EE_FAILED;
    }
    // Must be read before reply->seq is overwritten with the caller's sequence number below.
    const int receiver = reply->seq;
    reply->id = EMSG_DEV_OPTION;
    reply->param1 = r;
    reply->param3 = EDOPT_DEV_SNAP;
    reply->sender = GetHandle();
    reply->seq = userSeq;
    PostToUI(receiver, reply);
}

// ---------------------------------------------------------------- device pictures (5133, 5134)

std::vector<int> CDeviceV2::PictureQueueSeqs() const {
    // The order is that of the queue, oldest request first.
    std::vector<int> r;
    for (const auto& m : m_picQueue) r.push_back(m->seq);
    return r;
}

// Answers a request from a file that is already on disk and returns true, or returns false and
// posts nothing. On success param1 is the file size, cut to the int range, whereas a picture just
// fetched from the device is answered with 0 in OnPictureReply.
bool CDeviceV2::AnswerPictureFromFile(XMSG* req) {
    const long size = FileBytes(req->str);
    if (size < kPictureMinBytes) return false;
    XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::EMSG_DEV_SEARCH_PIC exist: seq = %d", req->seq);
    XMSG* a = new XMSG(EMSG_DEV_SEARCH_PIC, (int)std::min(size, 0x7fffffffL), 0, 0, nullptr, req->str, nullptr,
                       req->seq, req->hUser);
    a->sender = GetHandle();
    PostToUI(req->hUser, a);
    return true;
}

void CDeviceV2::OnSearchPicture(XMSG* msg) {
    msg->param1 = m_lastLoginError;
    if (!m_loginHandle) {
        AnswerLoginError(msg);
        return;
    }
    XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::EMSG_DEV_SEARCH_PIC Enter: seq = %d\r\n", msg->seq);
    if (AnswerPictureFromFile(msg)) return;
    // What is left here is shorter than kPictureMinBytes. It has to go because AppendFile adds to
    // an existing file: 40 old bytes would otherwise stand in front of the new picture.
    if (FileBytes(msg->str) >= 0) std::remove(msg->str);
    // Limits from 2 to 40 are taken as given; 0, 1 or 41 give 40. The latest request's limit holds
    // for the whole queue.
    m_picLimit = (msg->param2 >= 2 && msg->param2 <= kPictureQueueMax) ? msg->param2 : kPictureQueueMax;
    // New requests join at the back and trimming takes from the front: with a limit of 2, a third
    // request pushes out the first.
    m_picQueue.push_back(XAutoRef<XMSG>(msg));
    while ((int)m_picQueue.size() > m_picLimit) m_picQueue.pop_front();
    // One request at the device at a time; the answer of the one out starts the next.
    if (!m_picBusy) StartNextPicture();
}

void CDeviceV2::StartNextPicture() {
    // Goes on past requests that are settled on the spot, until one is out at the device or the
    // queue is empty.
    while (!m_picQueue.empty() && !m_picBusy) {
        XAutoRef<XMSG> req = m_picQueue.front();
        // Looked up again because an earlier request for the same path may have filled the file
        // while this one waited.
        if (AnswerPictureFromFile(req.Get())) {
            m_picQueue.pop_front();
            continue;
        }
        size_t tail = 0;
        const SPictureRequestHead* head = RecordAt<SPictureRequestHead>(req.Get(), &tail);
        if (!head) {
            m_picQueue.pop_front();
            req->sender = GetHandle();
            req->param1 = EE_PARAM;
            PostToUI(req->hUser, req.Get());
            continue;
        }
        XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::EMSG_DEV_SEARCH_PIC START Seq[%d]", req->seq);
        std::string body;
        if (head->bodyLen > 0) {
            const char* p = (const char*)head + sizeof(*head);
            size_t n = (size_t)head->bodyLen;
            // The body follows the head directly and must not run past the data object: bodyLen
            // 200 with a tail of 120 reads at most 120 bytes. Without a data object tail is 0 and
            // says nothing, so bodyLen alone counts.
            if (dynamic_cast<XData*>(req->pObject)) n = std::min(n, tail);
            body.assign(p, strnlen(p, n));
        }
        // OnPictureReply finds the request by this sequence number and writes to this path, so
        // both must come back in the reply.
        const int seq = SendDevCmd(head->cmdId, body.c_str(), head->timeoutMs, req->str, req->seq);
        SPendingRequest e;
        e.RequestId = EMSG_DEV_SEARCH_PIC;
        e.Name = "OPCompressPic";
        e.Receiver = req->hUser;
        if (AddPending(seq, e) == 0) {
            // The request stays in the queue while it is out; OnPictureReply takes it off.
            m_picBusy = true;
            return;
        }
        // The network device is gone: the request fails now instead of waiting forever.
        m_picQueue.pop_front();
        req->sender = GetHandle();
        req->param1 = seq < 0 ? seq : EE_FAILED;
        PostToUI(req->hUser, req.Get());
    }
}

void CDeviceV2::OnPictureReply(XMSG* reply, SPendingRequest& e) {
    // Key and receiver are read first, as e must not be used once its entry is removed.
    const int key = reply->param3;
    const int receiver = e.Receiver;
    RemovePending(key);
    // Has to be cleared before StartNextPicture at the end, whose loop does nothing while it is
    // set.
    m_picBusy = false;
    XAutoRef<XMSG> found;
    // Searched by sequence number rather than taken from the front, since trimming or a stop may
    // have removed the request meanwhile.
    for (auto it = m_picQueue.begin(); it != m_picQueue.end(); ++it)
        if ((*it)->seq == reply->seq) {
            found = std::move(*it);
            m_picQueue.erase(it);
            break;
        }
    auto* body = dynamic_cast<XData*>(reply->pObject);
    // Without a queued request nothing is written, so a late reply after a stop leaves the file
    // alone.
    if (reply->param1 == 0 && found && body && body->len > 0 &&
        AppendFile(reply->str, body->data, body->len) == 0) {
        XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::EMSG_DEV_SEARCH_PIC Success: seq = %d\n", reply->seq);
        XMSG* a = new XMSG(EMSG_DEV_SEARCH_PIC, 0, 0, 0, nullptr, reply->str, nullptr, reply->seq, receiver);
        a->sender = GetHandle();
        PostToUI(receiver, a);
    } else {
        XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::EMSG_DEV_SEARCH_PIC Fail: seq = %d, nResult:%d\n", reply->seq,
                     reply->param1);
        // A request that was still queued learns of its failure instead of waiting forever.
        if (found) {
            // The device's own error is passed on if there is one; an empty body or a failed write
            // gives EE_FAILED.
            XMSG* a = new XMSG(EMSG_DEV_SEARCH_PIC, reply->param1 != 0 ? ErrorFromResult(reply->param1) : EE_FAILED, 0,
                               0, nullptr, reply->str, nullptr, reply->seq, receiver);
            a->sender = GetHandle();
            PostToUI(receiver, a);
        }
    }
    found.Reset();
    // Runs after failures as well, so one bad picture doesn't hold up the rest.
    StartNextPicture();
}

// Leaves m_picBusy as it is: a request already out is still awaited, and new ones queue behind it
// until its reply arrives. The requests removed here get no answer.
void CDeviceV2::ClearPictureQueue() {
    m_picQueue.clear();
}

void CDeviceV2::OnSearchPictureStop(XMSG*) {
    XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::EMSG_DEV_SEARCH_PIC_STOP\r\n");
    ClearPictureQueue();
}

// ---------------------------------------------------------------- sleep (5141, 4104)

void CDeviceV2::OnSleep(XMSG* msg) {
    const int r = SendMsgToWakeupServer(GetHandle(), -1, DeviceId(), EMSG_DEV_SLEEP_RESULT, "MSG_CLIENT_SLEEP_REQ",
                                        msg->seq, msg->hUser);
    // Only a failed send is answered here. Otherwise the outcome arrives as EMSG_DEV_SLEEP_RESULT
    // and is handled in OnSleepResult.
    if (r < 0) {
        msg->param1 = r;
        PostToUI(msg->hUser, msg);
    }
}

void CDeviceV2::OnSleepResult(XMSG* msg) {
    XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::IDR  sleep result[%d]", msg->param1);
    // The session is taken down only once sleep is confirmed with 0. Any other result leaves login
    // and streams as they are and is just passed on.
    if (msg->param1 == 0) {
        DeviceCloud()->SetSleeping(DeviceId());
        SetTickTimer(0);
        Logout();
        ReleaseStreams();
        if (CDataCenter* dc = CDataCenter::Instance()) dc->DelDevice(DeviceId());
    }
    // The caller asked with EMSG_DEV_SLEEP, so the result goes back under that id, whether it
    // succeeded or not.
    msg->id = EMSG_DEV_SLEEP;
    PostToUI(msg->hUser, msg);
}

// ---------------------------------------------------------------- data upload (5135, 5136)

void CDeviceV2::OnUploadRequest(XMSG* msg, int stop) {
    if (!m_loginHandle) {
        // A start and a stop without a login are answered by different routes; the stop's answer
        // carries the last login error under its own message id.
        if (!stop) AnswerLoginError(msg);
        else PostSimpleToUI(msg->hUser, EMSG_DEV_STOP_UPLOAD_DATA, m_lastLoginError, msg->seq);
        return;
    }
    MNetSDK::SUpDataSubscribe b{stop, msg->param1, msg->hUser};
    const int seq = MNetSDK::PostMsg(m_hNetDevice, GetHandle(), MNetSDK::ECMD_UPLOAD_SUBSCRIBE, 0, m_timeout2, nullptr,
                                     &b, (int)sizeof(b), 0);
    SPendingRequest e;
    // Start and stop share this method, so the entry keeps the id of the message that came in.
    e.RequestId = msg->id;
    e.Receiver = msg->hUser;
    if (AddPending(seq, e) != 0) AnswerInPlace(msg, seq < 0 ? seq : EE_FAILED);
}

// ---------------------------------------------------------------- thumbnails (5123, 5124)

void CDeviceV2::OnStartSynImage(XMSG* msg) {
    // One synchroniser at a time: a second start gets -200006 and the running one isn't touched.
    // The pointer stays set after StopSynImage alone, so a new start needs OnStopSynImage first.
    if (m_synImage) {
        PostSimpleToUI(msg->hUser, EMSG_DEV_REC_IMAGE_PROGRESS, -200006, msg->seq);
        return;
    }
    if (!m_loginHandle) {
        PostSimpleToUI(msg->hUser, EMSG_DEV_REC_IMAGE_PROGRESS, m_lastLoginError, msg->seq);
        return;
    }
    m_synImage = new CSynDevRecImage();
    // A successful start posts nothing from here; the synchroniser is given the receiver's handle.
    if (m_synImage->Start(msg->hUser, m_loginHandle, msg->str, msg->param1, 0, 0) != 0) {
        // Nothing to keep in step without a folder.
        delete m_synImage;
        m_synImage = nullptr;
        PostSimpleToUI(msg->hUser, EMSG_DEV_REC_IMAGE_PROGRESS, EE_PARAM, msg->seq);
    }
}

void CDeviceV2::OnStopSynImage(XMSG*) {
    // The synchroniser is stopped before it is deleted. With none present both steps do nothing,
    // so a repeated stop message has no effect.
    StopSynImage();
    delete m_synImage;
    m_synImage = nullptr;
}

// Stops the work but keeps the object; freeing it is left to OnStopSynImage.
void CDeviceV2::StopSynImage() {
    if (m_synImage) m_synImage->Stop();
}
