/*
 * Wraps the SDK's device calls (state, add, change, delete, channel names, LAN search, Wi-Fi
 * setup, clock) and turns its answer messages into Qt signals. Most request methods pass
 * receiver() and hand back the call's immediate int, while the real outcome reaches onResult as a
 * message. There the raw block is copied into value types by the from, listFrom and parse helpers
 * before a signal is emitted, so listeners hold no pointer into the message. Those helpers bound
 * their reads by the sizes given and return invalid or empty values for null data.
 */
#include "shell/DeviceListAdapter.h"
#include <algorithm>
#include <cstring>
#include "TeskSDK/TeskMessages.h"
#include "TeskSDK/TeskSDK.h"
#include "shell/GUI.h"

namespace {

// The array size bounds the scan, so a field filled to its last byte without a NUL is still read
// whole; SearchText gives null in that case.
template <size_t N>
QString FieldText(const char (&field)[N]) {
    return GUI::ToNSStr(QByteArray(field, (qsizetype)strnlen(field, N)));
}

// A Latin-1 text field of a search record: null when its NUL is not inside the field.
QString SearchText(const char* p, size_t bytes) {
    const size_t n = strnlen(p, bytes);
    if (n == bytes) return QString();
    return QString::fromLatin1(p, (qsizetype)n);
}

// Values other than 0, 1 and 2 become Unknown, so a new number is not mistaken for a known route.
ChannelNamesAnswer::Route RouteOf(int param2) {
    switch (param2) {
    case 0: return ChannelNamesAnswer::Route::P2P;
    case 1: return ChannelNamesAnswer::Route::P2PFailed;
    case 2: return ChannelNamesAnswer::Route::Direct;
    default: return ChannelNamesAnswer::Route::Unknown;
    }
}

}  // namespace

// There is no size parameter: the caller must pass null or at least sizeof(SDBDeviceInfo) readable
// bytes. Null leaves valid false, which is how listeners tell an empty record.
DeviceRecord DeviceRecord::from(const void* data) {
    DeviceRecord r;
    if (!data) return r;
    // Copying the bytes first means the block needs no particular alignment.
    std::memcpy(&r.record, data, sizeof r.record);
    r.valid = true;
    r.id = FieldText(r.record.Devmac);
    r.name = FieldText(r.record.Devname);
    r.address = FieldText(r.record.devIP);
    r.loginName = FieldText(r.record.loginName);
    r.port = r.record.nPort;
    r.type = r.record.nType;
    return r;
}

QList<DeviceRecord> DeviceRecord::listFrom(const void* data, size_t size, int count) {
    QList<DeviceRecord> out;
    // A negative count has to leave here, since the cast to size_t below would make it huge.
    if (!data || count <= 0) return out;
    // Whole records only: a block of two and a half records with a count of 5 gives 2.
    const size_t n = std::min((size_t)count, size / sizeof(SDBDeviceInfo));
    const auto* base = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) out.append(from(base + i * sizeof(SDBDeviceInfo)));
    return out;
}

// A block shorter than one record gives an invalid device, not a partly filled one; bytes beyond
// kBytes are ignored.
FoundDevice FoundDevice::from(const void* data, size_t size) {
    static_assert(sizeof(SDevSearchInfo) == kBytes, "search record layout");
    FoundDevice d;
    if (!data || size < kBytes) return d;
    SDevSearchInfo rec;
    std::memcpy(&rec, data, sizeof rec);
    d.valid = true;
    d.hostName = SearchText(rec.HostName, sizeof rec.HostName);
    d.hostIP = rec.HostIP;
    const uint32_t ip = rec.HostIP;
    // The lowest byte is the first part of the address: 0x0100A8C0 gives 192.168.0.1.
    d.ip = QStringLiteral("%1.%2.%3.%4").arg(ip & 0xFF).arg((ip >> 8) & 0xFF).arg((ip >> 16) & 0xFF).arg(ip >> 24);
    d.tcpPort = rec.TCPPort;
    d.mac = SearchText(rec.MAC, sizeof rec.MAC);
    d.serial = SearchText(rec.SN, sizeof rec.SN);
    d.deviceType = rec.DeviceType;
    d.channels = rec.ChannelNum;
    return d;
}

QList<FoundDevice> FoundDevice::listFrom(const void* data, size_t size, int count) {
    QList<FoundDevice> out;
    if (!data || count <= 0) return out;
    const size_t n = std::min((size_t)count, size / kBytes);
    const auto* base = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) out.append(from(base + i * kBytes, kBytes));
    return out;
}

// Entries are fixed slots of kEntryBytes, read up to the smallest of the count, kMaxEntries and
// the slots that fit in dataLen. Empty names stay in the list, so a name's index remains its slot
// number.
QStringList ChannelNamesAnswer::parse(const void* data, size_t dataLen, int count) {
    QStringList out;
    if (!data || count <= 0) return out;
    const size_t fit = dataLen / (size_t)kEntryBytes;
    const size_t n = std::min<size_t>({(size_t)count, (size_t)kMaxEntries, fit});
    const char* base = static_cast<const char*>(data);
    for (size_t i = 0; i < n; ++i) {
        const char* e = base + i * (size_t)kEntryBytes;
        // A name that fills its slot has no NUL; the bound keeps it from running into the next
        // one.
        out.append(GUI::ToNSStr(QByteArray(e, (qsizetype)strnlen(e, (size_t)kEntryBytes))));
    }
    return out;
}

DeviceListAdapter::DeviceListAdapter(QObject* parent) : SdkAdapter(parent) {
    // The static initialiser registers the types once per process, however many adapters are made.
    // Queued signals need them registered to carry these values between threads.
    static const bool registered = [] {
        qRegisterMetaType<DeviceRecord>("DeviceRecord");
        qRegisterMetaType<FoundDevice>("FoundDevice");
        qRegisterMetaType<ChannelNamesAnswer>("ChannelNamesAnswer");
        qRegisterMetaType<WifiSetAnswer>("WifiSetAnswer");
        return true;
    }();
    (void)registered;
}

int DeviceListAdapter::askState(const QString& devId) {
    return TESK_SysGetDevState(receiver(), devId.toUtf8().constData(), 0);
}

int DeviceListAdapter::askStates(const QStringList& devIds) {
    QString ids;
    // The last id gets a separator too: ids a and b are sent as "a;b;", and an empty list as an
    // empty string.
    for (const QString& id : devIds) ids += id + QLatin1Char(';');
    return TESK_SysGetDevState(receiver(), ids.toUtf8().constData(), 0);
}

// The answer signal deviceAdded carries no seq, unlike deviceChanged and deviceDeleted.
int DeviceListAdapter::addDevice(const SDBDeviceInfo& rec, int seq) {
    return TESK_SysAdd_Device(receiver(), &rec, "", "", seq);
}

int DeviceListAdapter::changeDevice(const SDBDeviceInfo& rec, int seq) {
    return TESK_SysChangeDevInfo(receiver(), &rec, "", "", seq);
}

int DeviceListAdapter::deleteDevice(const QString& devId, int seq) {
    return TESK_SysDeleteDev(receiver(), devId.toUtf8().constData(), "", "", seq);
}

int DeviceListAdapter::askChannelNames(const QString& devId, bool quiet) {
    // The quiet wish travels as the sequence number: onResult reads -1 back as quiet.
    return TESK_DevGetChnName(receiver(), devId.toUtf8().constData(), "", "", quiet ? -1 : 0);
}

int DeviceListAdapter::channelCount(const QString& devId) { return TESK_GetDevChannelCount(devId.toUtf8().constData()); }

int DeviceListAdapter::searchLan(int timeoutMs) { return searchLan(receiver(), timeoutMs); }

// The answer goes to the handle given here, which need not be this adapter's own.
int DeviceListAdapter::searchLan(int receiver, int timeoutMs) { return TESK_DevSearchDevice(receiver, timeoutMs, 0); }

int DeviceListAdapter::startQuickConfig(const QByteArray& ssid, const QByteArray& configText,
                                        const QByteArray& addressText, const QByteArray& gateway, int securityType,
                                        const unsigned char mac[6]) {
    // The texts go without lengths, so anything after an embedded NUL is lost. mac must point to
    // six bytes, which the array parameter does not enforce.
    return TESK_DevStartAPConfig(receiver(), 3, ssid.constData(), configText.constData(), addressText.constData(),
                                 gateway.constData(), securityType, 1, mac, -1);
}

int DeviceListAdapter::stopQuickConfig() { return TESK_DevStopAPConfig(3); }

int DeviceListAdapter::setDeviceWifi(const QByteArray& record, const QByteArray& devicePassword, int waitSeconds) {
    // The record goes with its byte size and may hold NULs; the password ends at its first one.
    return TESK_DevSetWiFiCfg(receiver(), record.constData(), (int)record.size(), "admin", devicePassword.constData(),
                              waitSeconds, 0);
}

int DeviceListAdapter::setDeviceClock(const QString& devId, const QByteArray& text, int timeoutMs) {
    const QByteArray sn = devId.toUtf8();
    // The length counts the closing NUL that QByteArray keeps after its data: 19 characters are
    // sent as 20 bytes.
    return TESK_DevSetConfigJson(receiver(), sn.constData(), "OPTimeSettingNoRTC", text.constData(),
                                 (int)text.size() + 1, -1, timeoutMs, 0);
}

// Returns true for the messages handled here and false for others. param1 is read by message: as a
// result code, an online flag, a channel count or a byte size.
bool DeviceListAdapter::onResult(const MsgContent& msg) {
    const SdkResult result = SdkResult::of(msg.param1);
    switch (msg.id) {
    case TeskMsg::EMSG_SYS_GET_DEV_STATE:
        emit stateAnswered(result, GUI::ToNSStr(msg.str), msg.param1 > 0 ? DeviceOnline::Online : DeviceOnline::Offline);
        return true;
    case TeskMsg::EMSG_SYS_ADD_DEVICE:
        // After a failure pData is not looked at. Even an ok result can carry an invalid record
        // when pData is null, so listeners should check valid.
        emit deviceAdded(result, result.ok() ? DeviceRecord::from(msg.pData) : DeviceRecord());
        return true;
    case TeskMsg::EMSG_SYS_CHANGEDEVINFO:
        emit deviceChanged(result, msg.seq, result.ok() ? DeviceRecord::from(msg.pData) : DeviceRecord());
        return true;
    case TeskMsg::EMSG_SYS_DELETE_DEV:
        emit deviceDeleted(result, msg.seq);
        return true;
    case TeskMsg::EMSG_DEV_GET_CHN_NAME: {
        ChannelNamesAnswer a;
        a.result = result;
        a.devId = GUI::ToNSStr(msg.str);
        // param3 titles for param1 channels: a device that sends more titles than it has
        // channels gets a name per channel only.
        const int count = msg.param1 > 0 ? std::min(msg.param1, msg.param3) : msg.param3;
        // The read is bounded by the fixed kBlockBytes, not by a size from the message. With
        // param1 4 and param3 8 four names come out; with param1 0 all eight are asked for.
        a.names = ChannelNamesAnswer::parse(msg.pData, ChannelNamesAnswer::kBlockBytes, count);
        a.route = RouteOf(msg.param2);
        a.quiet = msg.seq == -1;
        emit channelNamesAnswered(a);
        return true;
    }
    case TeskMsg::EMSG_DEV_SEARCH_DEVICES: {
        // param1 is the block's byte size: never read past it.
        QList<FoundDevice> found;
        if (msg.param1 > 0) found = FoundDevice::listFrom(msg.pData, (size_t)msg.param1, msg.param2);
        emit lanSearchAnswered(result, found);
        return true;
    }
    case TeskMsg::EMSG_APCONFIG_RESULT:
        // The test comes before the cast: a negative error code would turn into an enormous size.
        emit quickConfigAnswered(result, msg.param1 > 0 ? FoundDevice::from(msg.pData, (size_t)msg.param1) : FoundDevice());
        return true;
    case TeskMsg::EMSG_DEV_SET_WIFI_CFG: {
        WifiSetAnswer a;
        a.result = result;
        // Here 1 is a stage and a larger value is the byte size of a device record. Zero or an
        // error leaves the default stage and an invalid device.
        if (msg.param1 == 1) {
            a.stage = WifiSetAnswer::Stage::Restarting;
        } else if (msg.param1 > 1) {
            a.stage = WifiSetAnswer::Stage::Answered;
            a.device = FoundDevice::from(msg.pData, (size_t)msg.param1);
        }
        emit wifiSetAnswered(a);
        return true;
    }
    default: return false;
    }
}
