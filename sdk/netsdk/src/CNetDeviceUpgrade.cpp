// Firmware upgrade: the request, the upload in chunks paced by the device, the progress.
#include <sys/stat.h>
#include <cstring>
#include <string>
#include "base/XBasic.h"
#include "base/XLog.h"
#include "netsdk/CNetDevice.h"
#include "netsdk/NetIPProtocol.h"

namespace MNetSDK {

namespace {
// The upgrade request waits under this fixed key, and OnUpgradeReply looks it up there without
// reading the reply's sequence number.
constexpr int kUpgradeKey = 0;

// The fields are fixed arrays that may be filled to the last byte without a terminator, so the
// length is bounded by the array size.
std::string Field(const char* s, size_t cap) { return std::string(s, strnlen(s, cap)); }

// Gives -1 for an empty path, a missing file or something that is no regular file, such as a
// directory. An empty file gives 0 and is accepted, so callers test for less than 0.
int64_t FileSize(const std::string& path) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return (int64_t)st.st_size;
}

// The pointer leads into the request's own data, so it can be used only while the request is held.
// A longer block is accepted, a shorter one gives null.
const SDevUpgradeBlock* Block(XMSG* req) {
    XData* d = dynamic_cast<XData*>(req->pObject);
    if (!d || d->len < (int)sizeof(SDevUpgradeBlock)) return nullptr;
    return reinterpret_cast<const SDevUpgradeBlock*>(d->data);
}
}

void CNetDevice::CloseUpgradeFile() {
    if (m_upgradeFile) fclose(m_upgradeFile);
    m_upgradeFile = nullptr;
}

// Common end of an upgrade, whether finished, aborted or failed. It may be called when nothing is
// running.
void CNetDevice::EndUpgrade() {
    CloseUpgradeFile();
    // Read before it is cleared, as it decides whether the keep-alive must start again. An
    // accepted abort finds nothing running but has just stopped the keep-alive, which is why a
    // missing timer counts as well.
    const bool wasRunning = CWaitMsgObject::GetIntAttr(EATTR_UPGRADE_RUNNING) != 0;
    StoreIntAttr(EATTR_UPGRADE_RUNNING, 0);
    if ((wasRunning || !m_keepAliveTimer) && m_loginState == ELOGIN_DONE) StartKeepAlive();
}

void CNetDevice::OnUpgradeControl(XMSG* req) {
    if (!RequireLogin(req)) return;
    if (req->param1 == 1) m_upgradeRequester = req->hUser;
    if (CWaitMsgObject::GetIntAttr(EATTR_UPGRADE_RUNNING)) {
        Answer(req, ENET_UPGRADE_BUSY);
        return;
    }
    const SDevUpgradeBlock* b = Block(req);
    if (!b) {
        Answer(req, ENET_NO_DATA);
        return;
    }
    const bool start = req->param1 != 0;
    const std::string file = Field(b->fileName, sizeof(b->fileName));
    const std::string subSN = Field(b->subSN, sizeof(b->subSN));
    // Modes 1 and 2 pass the name on in their packet, so only mode 0 needs the file here.
    // OnUpgradeReply checks again, since the file may vanish while the device answers.
    if (start && b->mode == 0 && FileSize(file) < 0) {
        Answer(req, ENET_FILE_MISSING);
        return;
    }
    NextSeq();
    req->param2 = CommandTimeout(req->param2);
    AddWait(kUpgradeKey, req);
    XData* pkt = nullptr;
    switch (b->mode) {
    case 0:
        pkt = BuildSystemUpgradePacket(Variant(), SessionId(), start, subSN.c_str());
        break;
    case 1:
    case 2:
        if (!start) {
            // An abort in these modes sends no packet and succeeds at once. The wait is withdrawn
            // first, so that its time-out does not answer again.
            TakeWait(kUpgradeKey);
            Answer(req, 0);
            return;
        }
        if (b->mode == 1)
            pkt = BuildReqVersionPacket(Variant(), SessionId(), b->buildDate, file.c_str(), b->fileLength,
                                        subSN.c_str());
        else
            pkt = BuildStartUpgradePacket(Variant(), SessionId(), Field(b->serialNo, sizeof(b->serialNo)).c_str(),
                                          Field(b->devId, sizeof(b->devId)).c_str(), file.c_str(), b->buildDate,
                                          b->manual, subSN.c_str());
        break;
    default:
        return;  // answered by its time-out
    }
    SendPacket(pkt, req->param2, kUpgradeKey);
}

void CNetDevice::OnUpgradeReply(XMSG* ev) {
    auto req = TakeWaitOf(kUpgradeKey, EDEV_CMD_UPGRADE_CONTROL);
    if (!req) return;
    int code = ev->param1;
    const SDevUpgradeBlock* b = Block(req.Get());
    if (code == 0 && b) {
        // No keep-alives are sent during an upgrade; EndUpgrade starts them again.
        StopKeepAlive();
        if (req->param1 == 0) {
            // An abort accepted by the device: nothing is uploading any more.
            EndUpgrade();
        } else if (b->mode == 1 || b->mode == 2) {
            // In these modes no file is sent from here: the upgrade is marked as running and ends
            // through OnUpgradeProgress.
            m_upgradeRequester = req->hUser;
            StoreIntAttr(EATTR_UPGRADE_RUNNING, 1);
        } else if (b->mode == 0) {
            const std::string file = Field(b->fileName, sizeof(b->fileName));
            const int64_t size = FileSize(file);
            if (size < 0) {
                code = ENET_FILE_MISSING;
                // The device has already agreed to receive, so it is told to abort before the
                // requester gets the error.
                SendPacket(BuildSystemUpgradePacket(Variant(), SessionId(), false,
                                                    Field(b->subSN, sizeof(b->subSN)).c_str()),
                           UPGRADE_CHUNK_TIMEOUT_MS, kUpgradeKey);
                EndUpgrade();
            } else {
                m_upgradeRequester = req->hUser;
                StoreIntAttr(EATTR_UPGRADE_RUNNING, 1);
                // Closes a file left open by an earlier upload before the pointer is overwritten.
                CloseUpgradeFile();
                m_upgradeFile = fopen(file.c_str(), "rb");
                StoreIntAttr(EATTR_UPGRADE_SENT, 0);
                if (m_upgradeFile) {
                    StoreIntAttr(EATTR_UPGRADE_INDEX, 0);
                    StoreIntAttr(EATTR_UPGRADE_SIZE, (int)size);
                    // Comes last, because it reads the index and adds to the sent count set above.
                    SendNextChunk();
                } else {
                    code = ENET_FILE_MISSING;
                    EndUpgrade();
                }
            }
        }
    }
    Answer(req.Get(), code);
}

// Reads one chunk and posts it to this device, where OnUpgradeChunk sends it. A file of two and a
// half chunks takes four posts, with index 0 to 3: two full, one half, then an empty one with the
// end flag.
void CNetDevice::SendNextChunk() {
    if (!m_upgradeFile) return;
    const int index = CWaitMsgObject::GetIntAttr(EATTR_UPGRADE_INDEX);
    // One byte more than is read, for the terminator set below; the chunk's length does not count
    // it.
    unsigned char* buf = new unsigned char[UPGRADE_CHUNK_BYTES + 1];
    const size_t n = fread(buf, 1, UPGRADE_CHUNK_BYTES, m_upgradeFile);
    StoreIntAttr(EATTR_UPGRADE_SENT, CWaitMsgObject::GetIntAttr(EATTR_UPGRADE_SENT) + (int)n);
    XData* chunk = nullptr;
    int endFlag = 0;
    if (n > 0) {
        buf[n] = 0;
        chunk = new XData(buf, (int)n, 0);
    } else {
        // Only here is the buffer freed, as no chunk takes it over.
        delete[] buf;
        endFlag = 1;
        // This closes the file, so the device's reply to the end packet sends no further chunk.
        EndUpgrade();
    }
    XBASIC::PostNew(GetHandle(), E_NET_UPGRADE_NEXT, endFlag, 0, 0, nullptr, chunk, index, 0, -1);
    StoreIntAttr(EATTR_UPGRADE_INDEX, index + 1);
}

void CNetDevice::OnUpgradeChunk(XMSG* ev) {
    XData* chunk = dynamic_cast<XData*>(ev->pObject);
    // Without a chunk this is the end packet: no data, length 0 and the end flag in param1.
    SendPacket(BuildUpgradeDataPacket(Variant(), SessionId(), (uint32_t)ev->seq, chunk ? chunk->data : nullptr,
                                      chunk ? chunk->len : 0, ev->param1),
               UPGRADE_CHUNK_TIMEOUT_MS, ev->seq);
}

void CNetDevice::OnUpgradeProgress(XMSG* ev) {
    // param2 holds two numbers, the phase in the upper 16 bits and the value in the lower 16:
    // 0x00010032 is phase 1 with value 50.
    const int phase = (ev->param2 >> 16) & 0xFFFF;
    const int value = ev->param2 & 0xFFFF;
    int code = ev->param1;
    int progress = value;
    if (phase == 0 && code == 0 && m_upgradeFile) {
        // Each accepted chunk triggers the next one, so the device sets the pace. The progress
        // counts the chunk just queued: 250 of 1000 bytes read gives 25.
        SendNextChunk();
        const int64_t size = CWaitMsgObject::GetIntAttr(EATTR_UPGRADE_SIZE);
        const int64_t sent = CWaitMsgObject::GetIntAttr(EATTR_UPGRADE_SENT);
        // An empty file counts as complete, which also avoids a division by zero.
        progress = size > 0 ? (int)((double)sent * 100.0 / (double)size) : 100;
    } else if (phase == 0 && code != 0 && m_upgradeFile) {
        // A refused chunk ends the upload; the device will not take the rest.
        EndUpgrade();
    } else if (phase != 0 && (code != 0 || value >= 100)) {
        EndUpgrade();
    }
    // The requester is kept after EndUpgrade, so the final result or error still reaches it.
    if (m_upgradeRequester)
        XBASIC::PostNew(m_upgradeRequester, ECMD_UPGRADE_PROCESS, code, phase, progress, nullptr, nullptr, 0, 0,
                        GetHandle());
}

} // namespace MNetSDK
