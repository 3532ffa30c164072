// Firmware requests of the session: the version check (5125) and its answer, the upgrade
// start (5119) and stop (5121), and the download progress of the firmware upgrade object (4041).
#include <cstring>
#include <string>
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XLog.h"
#include "base/XTimer.h"
#include "base/XValues.h"
#include "device/CDataCenter.h"
#include "device/CDeviceV2.h"
#include "device/DevIdUtil.h"
#include "device/DeviceUtil.h"
#include "device/Firmware.h"
#include "netsdk/NetSDK.h"

namespace {

// Returns a pointer into the message's own data, not a copy, so it must not be used once the
// message's object is replaced. Null means the request carries no usable sub-device record, and
// the callers then work with the main device's values. In an XData the whole record has to fit,
// not just its start.
const SSubDevUpgradeRecord* SubDevRecord(XMSG* msg) {
    if (!msg->pObject || !msg->pData) return nullptr;
    auto* d = dynamic_cast<XData*>(msg->pObject);
    if (d && (msg->pData < (void*)d->data ||
              (const unsigned char*)msg->pData + sizeof(SSubDevUpgradeRecord) > d->data + d->len))
        return nullptr;
    return reinterpret_cast<const SSubDevUpgradeRecord*>(msg->pData);
}

// The record's texts are fixed-width arrays that may be filled without a closing zero. A 4-byte
// field holding "1.2" gives three characters, a full one gives all four and reading stops there.
std::string Field(const char* s, size_t size) { return std::string(s, strnlen(s, size)); }

int UpgradeObject() {
    CDataCenter* dc = CDataCenter::Instance();
    return dc ? dc->GetUpgradeHandle(0) : -1;
}

} // namespace

int CDeviceV2::PostUpgradeControl(const MNetSDK::SDevUpgradeBlock& b, int start, int param2, const char* text) {
    return MNetSDK::PostMsg(m_hNetDevice, GetHandle(), MNetSDK::EDEV_CMD_UPGRADE_CONTROL, start, param2, text, &b,
                            (int)sizeof(b), 0);
}

// Goes to m_upgradeReceiver, so that has to be set before the call and may be cleared only after
// it.
void CDeviceV2::PostUpgradeProgress(int param1, int param2) {
    XMSG* m = new XMSG(5120, param1, param2, 0, nullptr, "", nullptr, 0, m_upgradeReceiver);
    m->sender = GetHandle();
    PostToUI(m_upgradeReceiver, m);
}

// Names this session as the sender so that the 4041 answer comes back to it. A non-zero return
// means nobody will answer, and the caller must do so itself.
int CDeviceV2::AskUpgradeObject(const char* version, const char* serial, int receiver) {
    auto m = MakeRef<XMSG>(EMSG_DEV_UPGRADE_FILE_STATE, 0, 0, 0, nullptr, version, new XString(serial), 0, receiver);
    m->sender = GetHandle();
    return XBASIC::PostMsg(UpgradeObject(), std::move(m));
}

// Takes the first source that is there: cloud firmware kept by an earlier version check (looked up
// by serial for a sub-device), then the local file, then a download through the firmware upgrade
// object. When a start is posted well, nothing is answered here.
void CDeviceV2::OnUpgrade(XMSG* msg) {
    m_upgradeReceiver = msg->hUser;
    // The request itself is sent back as the answer, so its param1 already holds the login error
    // for the case without a session.
    msg->param1 = m_lastLoginError;
    if (!m_loginHandle) {
        msg->SetStr(m_lastLoginErrorText);
        msg->sender = GetHandle();
        PostToUI(m_upgradeReceiver, msg);
        return;
    }
    const SSubDevUpgradeRecord* sub = SubDevRecord(msg);
    const std::string subSerial = sub ? Field(sub->SerialNo, sizeof(sub->SerialNo)) : "";
    const SCloudUpgradeInfo* cloud = nullptr;
    if (sub) {
        auto it = m_subFirmware.find(subSerial);
        if (it != m_subFirmware.end()) cloud = &it->second;
    } else if (m_hasCloudFirmware) {
        cloud = &m_cloudFirmware;
    }
    int r = 0;
    if (cloud) {
        r = PostUpgradeControl(Firmware::CloudBlock(*cloud, sub ? subSerial.c_str() : nullptr), 1, 20000, "");
        // Set before the post's result is looked at; the check at the end puts it back to 0 when
        // the post failed.
        m_upgradeState = 100;
    } else if (!m_hasLocalFirmware) {
        XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::本地或服务器下载程序升级");
        const std::string version = sub ? Field(sub->Version, sizeof(sub->Version)) : m_sysInfo.SoftWareVersion.Value();
        const std::string serial = sub ? subSerial : m_sysInfo.SerialNo.Value();
        r = AskUpgradeObject(version.c_str(), serial.c_str(), msg->hUser);
        msg->param1 = r;
        // The firmware upgrade object answers with 4041; without one nothing would ever answer.
        if (r != 0) {
            msg->sender = GetHandle();
            PostToUI(m_upgradeReceiver, msg);
        }
        return;
    } else {
        r = PostUpgradeControl(Firmware::LocalBlock(m_localFirmware, (time_t)(XBASIC::NowMs() / 1000)), 1, 20000, "");
        m_upgradeState = 100;
    }
    if (r < 0) {  // the network device is gone: no 11011 answer will come
        m_upgradeState = 0;
        msg->sender = GetHandle();
        msg->param1 = r;
        PostToUI(m_upgradeReceiver, msg);
    }
}

// Answers at once without waiting for the device. Cloud firmware stays known, so a later OnUpgrade
// can use it again, while the local file has to be found by a new version check.
void CDeviceV2::OnStopUpgrade(XMSG* msg) {
    MNetSDK::SDevUpgradeBlock b;
    std::memset(&b, 0, sizeof(b));
    // Worked out before the local flag is cleared on the next line; the other way round a local
    // upgrade would be stopped with mode 0.
    b.mode = (m_hasLocalFirmware || m_hasCloudFirmware) ? 1 : 0;
    m_hasLocalFirmware = false;
    const int r = PostUpgradeControl(b, 0, m_timeout2, msg->str);
    m_upgradeState = 0;
    // A successful post returns its sequence, which must not reach the caller as a result: 57
    // becomes 0, while a negative error is passed on unchanged.
    msg->param1 = r < 0 ? r : 0;
    msg->sender = GetHandle();
    PostToUI(m_upgradeReceiver, msg);
}

// Handles the firmware upgrade object's state in param1. 100 starts the upgrade with the
// downloaded file, 200 and negative values are reported as an end with param1 10, and other values
// are reported as progress and polled again.
void CDeviceV2::OnCheckUpgrade(XMSG* msg) {
    const int state = msg->param1;
    if (state == 200) {
        PostUpgradeProgress(10, 200);
    } else if (state == 100) {
        auto* texts = dynamic_cast<XString*>(msg->pObject);
        const char* subSerial = texts ? texts->Get(0) : "";
        PostUpgradeControl(Firmware::DownloadedBlock(msg->str, subSerial), 1, 20000, msg->str);
        m_upgradeState = 100;
        // A version check clears the receiver, so it is taken from this message when none is set;
        // one set by OnUpgrade is kept.
        if (!m_upgradeReceiver) m_upgradeReceiver = msg->hUser;
        if (msg->hUser == 0) PostUpgradeProgress(1, 100);
    } else if (state < 0) {
        PostUpgradeProgress(10, state);
        // Cleared only after the failure was posted, since PostUpgradeProgress reads it for the
        // address.
        m_upgradeReceiver = 0;
    } else {
        PostUpgradeProgress(1, state);
        // Polls the firmware upgrade object until the download ends or fails.
        XMSG* again = new XMSG(EMSG_DEV_UPGRADE_FILE_STATE, 0, 0, 0, nullptr, m_sysInfo.SoftWareVersion.Value(),
                               new XString(m_sysInfo.SerialNo.Value()), 0, msg->hUser);
        again->sender = GetHandle();
        // Each answer sets the next poll one second ahead, so the polling stops by itself once a
        // state of 100, 200 or below 0 arrives.
        XBASIC::SetTimer(UpgradeObject(), again, 1000);
    }
}

// Picks one of three routes. In AP mode the firmware upgrade object gets the request itself;
// otherwise the device is asked, with OPVersionReq when it supports cloud upgrades and with
// OPVersionList when not. The name kept in the pending entry tells OnVersionReply how to read the
// answer.
void CDeviceV2::OnVersionCheck(XMSG* msg) {
    if (!m_loginHandle) {
        AnswerLoginError(msg);
        return;
    }
    const SSubDevUpgradeRecord* sub = SubDevRecord(msg);
    CDataCenter* dc = CDataCenter::Instance();
    if (dc && dc->GetLoginMode() == ELOGIN_MODE_AP) {
        // Checked by the firmware upgrade object against the files it keeps.
        if (sub) {
            // The texts are copied out first because sub points into the message's data, and
            // SetMsgObject below replaces the object that holds it.
            const std::string serial = Field(sub->SerialNo, sizeof(sub->SerialNo));
            const std::string version = Field(sub->Version, sizeof(sub->Version));
            msg->param2 = (int)BuildTimeToTime(Field(sub->BuildTime, sizeof(sub->BuildTime)).c_str());
            msg->param3 = DevTypeFromName(Field(sub->TypeName, sizeof(sub->TypeName)).c_str(), 2);
            msg->SetStr(version.c_str());
            SetMsgObject(msg, new XString(serial.c_str(), version.c_str()));
        } else {
            msg->param2 = (int)BuildTimeToTime(m_sysInfo.BuildTime.Value());
            msg->param3 = m_devTypeIndex;
            msg->SetStr(m_sysInfo.SoftWareVersion.Value());
            SetMsgObject(msg, new XString(m_sysInfo.SerialNo.Value(), m_sysInfo.SoftWareVersion.Value()));
        }
        // Pointed into the object that has just been replaced.
        msg->pData = nullptr;
        m_upgradeReceiver = 0;
        if (XBASIC::PostMsg(UpgradeObject(), XAutoRef<XMSG>(msg)) != 0) AnswerInPlace(msg, EE_FAILED);
        return;
    }
    SPendingRequest e;
    e.RequestId = 5125;
    e.Receiver = msg->hUser;
    e.UserSeq = msg->seq;
    int seq;
    if (m_linkCenter == 14 || GetAttr(100, (void*)"OtherFunction/SupportCfgCloudupgrade") > 0) {
        XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::New CloudUpgrade check");
        Firmware::SVersionReq r;
        r.language = dc ? dc->GetLanguageName().c_str() : "English";
        if (sub) {
            r.serial = Field(sub->SerialNo, sizeof(sub->SerialNo));
            r.version = Field(sub->Version, sizeof(sub->Version));
            r.buildTime = Field(sub->BuildTime, sizeof(sub->BuildTime));
            r.devType = DevTypeFromName(Field(sub->TypeName, sizeof(sub->TypeName)).c_str(), 2);
            r.subSerial = r.serial;
        } else {
            r.serial = m_sysInfo.SerialNo.Value();
            r.version = m_sysInfo.SoftWareVersion.Value();
            r.buildTime = m_sysInfo.BuildTime.Value();
            r.devType = m_devTypeIndex;
        }
        seq = SendDevCmd(2016, Firmware::BuildVersionReqBody(r).c_str(), m_timeout2, "OPVersionReq", 0);
        e.Name = "OPVersionReq";
        // The record goes along with the pending entry, so that OnVersionReply knows the answer is
        // for a sub-device and compares with that device's build time and serial.
        if (sub) e.Data = XAutoRef<IReferable>(new XData(sub, (int)sizeof(*sub), 1));
    } else {
        seq = SendDevCmd(2000, "{\"Name\":\"OPVersionList\"}", m_timeout2, "OPVersionList", msg->seq);
        e.Name = "OPVersionList";
    }
    // AddPending refuses a sequence of 0 or less, as no reply could be matched to it. A negative
    // one is the send's error and is passed on; 0 becomes EE_FAILED.
    if (AddPending(seq, e) != 0) AnswerInPlace(msg, seq < 0 ? seq : EE_FAILED);
}

// Turns the device's answer into a result where 1 means newer firmware, which is kept for
// OnUpgrade and reported at once. With another result the firmware upgrade object is asked next,
// and the caller gets the device's result only if that cannot be reached.
void CDeviceV2::OnVersionReply(XMSG* reply, SPendingRequest& e) {
    const int key = reply->param3;
    // A copy, because RemovePending below erases the stored entry while its receiver is still
    // needed for the answers.
    const SPendingRequest entry = e;
    SSubDevUpgradeRecord subRec;
    const SSubDevUpgradeRecord* sub = nullptr;
    if (auto* d = dynamic_cast<XData*>(entry.Data.Get()); d && d->len >= (int)sizeof(subRec)) {
        std::memcpy(&subRec, d->data, sizeof(subRec));
        sub = &subRec;
    }
    auto* body = dynamic_cast<XData*>(reply->pObject);
    int result;
    if (reply->param1 != 0 || !body || body->len <= 0) {
        result = reply->param1 != 0 ? ErrorFromResult(reply->param1) : EE_FAILED;
    } else {
        const char* text = (const char*)body->data;
        const size_t len = (size_t)body->len;
        XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::qbt CHECK_UPGRADE: %.*s", (int)strnlen(text, len), text);
        if (entry.Name == "OPVersionList") {
            SLocalUpgradeFile f;
            result = Firmware::CheckVersionList(text, len, m_sysInfo.BuildTime.Value(), &f);
            if (result == 1) {
                m_localFirmware = f;
                m_hasLocalFirmware = true;
            }
        } else {
            const std::string base = sub ? Field(sub->BuildTime, sizeof(sub->BuildTime)) : m_sysInfo.BuildTime.Value();
            const std::string serial = sub ? Field(sub->SerialNo, sizeof(sub->SerialNo)) : m_sysInfo.SerialNo.Value();
            SCloudUpgradeInfo info;
            std::string rep;
            result = Firmware::CheckVersionRep(text, len, base.c_str(), serial.c_str(), &info, &rep);
            if (result == 1) {
                reply->SetStr(rep.c_str());
                // Stored under the same serial that OnUpgrade looks up; the main device has its
                // own slot and flag, so the two do not overwrite each other.
                if (sub) m_subFirmware[serial] = info;
                else {
                    m_cloudFirmware = info;
                    m_hasCloudFirmware = true;
                }
            }
        }
    }
    RemovePending(key);
    if (result == 1) {
        XMSG* a = new XMSG(5125, 1, -1, reply->param2, body->data, reply->str, body, reply->seq, entry.Receiver);
        a->sender = GetHandle();
        PostToUI(entry.Receiver, a);
        return;
    }
    // Not newer here: the firmware upgrade object checks at the cloud.
    XAutoRef<XMSG> up;
    if (sub) {
        const std::string serial = Field(sub->SerialNo, sizeof(sub->SerialNo));
        const std::string version = Field(sub->Version, sizeof(sub->Version));
        // Uses the same layout as the AP route of OnVersionCheck: build time in param2, type index
        // in param3, version as the text, serial and version in the object.
        up = MakeRef<XMSG>(5125, 0, (int)BuildTimeToTime(Field(sub->BuildTime, sizeof(sub->BuildTime)).c_str()),
                           DevTypeFromName(Field(sub->TypeName, sizeof(sub->TypeName)).c_str(), 2), nullptr,
                           version.c_str(), new XString(serial.c_str(), version.c_str()), reply->seq, entry.Receiver);
    } else {
        up = MakeRef<XMSG>(5125, 0, (int)BuildTimeToTime(m_sysInfo.BuildTime.Value()), m_devTypeIndex, nullptr,
                           m_sysInfo.SoftWareVersion.Value(),
                           new XString(m_sysInfo.SerialNo.Value(), m_sysInfo.SoftWareVersion.Value()), reply->seq,
                           entry.Receiver);
    }
    up->sender = GetHandle();
    // With no receiver kept, a later download answer in OnCheckUpgrade takes the one its own
    // message names.
    m_upgradeReceiver = 0;
    if (XBASIC::PostMsg(UpgradeObject(), std::move(up)) != 0) {
        // No firmware upgrade object to ask: the caller still learns the device's answer.
        XMSG* a = new XMSG(5125, result == 0 ? 0 : result, 0, reply->param2, nullptr, reply->str, nullptr, reply->seq,
                           entry.Receiver);
        a->sender = GetHandle();
        PostToUI(entry.Receiver, a);
    }
}
