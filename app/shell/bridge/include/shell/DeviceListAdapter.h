#pragma once
#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include "TeskSDK/TeskRecords.h"
#include "shell/SdkAdapter.h"

// Whether a device answers: what the state answers and the channel-name answers say.
enum class DeviceOnline { Offline, Online };

// A device of the list, copied out of the SDK's SDBDeviceInfo (texts up to their NUL or their
// field's width). The whole record travels too, since the shell's NSDeviceInfo keeps it.
struct DeviceRecord {
    bool valid = false;  // false: the answer carried no record
    QString id;          // serial number, or address[:port]
    QString name;        // UTF-8, or GB 18030 where it is not UTF-8
    QString address;
    QString loginName;
    int port = 0;
    int type = 0;
    SDBDeviceInfo record{};

    // One record of at least sizeof(SDBDeviceInfo) bytes; null data gives an invalid one.
    static DeviceRecord from(const void* data);
    // count records from a block of size bytes: never more than the block holds.
    static QList<DeviceRecord> listFrom(const void* data, size_t size, int count);
};

// One device that answered a LAN search or a Wi-Fi configuration, copied out of its 244-byte
// SDevSearchInfo. A text field without its NUL inside the field is left null.
struct FoundDevice {
    static constexpr size_t kBytes = 244;
    bool valid = false;  // false: no record, or one shorter than kBytes
    QString hostName;
    uint32_t hostIP = 0;  // first number of the dotted text in the lowest byte
    QString ip;           // hostIP as dotted text
    int tcpPort = 0;
    QString mac;
    QString serial;
    int deviceType = 0;
    int channels = 0;

    static FoundDevice from(const void* data, size_t size);
    // Records of a search answer: count records in size bytes, only whole ones.
    static QList<FoundDevice> listFrom(const void* data, size_t size, int count);
};

// The answer to a channel-name request.
struct ChannelNamesAnswer {
    static constexpr int kEntryBytes = 64;
    static constexpr int kMaxEntries = 64;
    // What the SDK hands with the answer: 64 entries of 64 bytes.
    static constexpr size_t kBlockBytes = (size_t)kEntryBytes * kMaxEntries;
    enum class Route { P2P, P2PFailed, Direct, Unknown };

    SdkResult result;
    QString devId;
    QStringList names;  // one per channel (never more titles than channels)
    Route route = Route::Unknown;
    bool quiet = false;  // asked to refresh the stored names, not by the user

    // count entries (clamped to 64 and to what dataLen holds), each up to its NUL or its 64
    // bytes; null data gives none.
    static QStringList parse(const void* data, size_t dataLen, int count);
};

// What a Wi-Fi set-up through the device's own network answered.
struct WifiSetAnswer {
    enum class Stage { Failed, Restarting, Answered };
    SdkResult result;
    Stage stage = Stage::Failed;
    FoundDevice device;  // with Answered: the device, when its record was sound in size
};

// The device list's requests (states, add, change, delete, channel names and count) and the
// add screens' LAN search and Wi-Fi configuration, with their answers as typed signals.
class DeviceListAdapter : public SdkAdapter {
    Q_OBJECT
public:
    explicit DeviceListAdapter(QObject* parent = nullptr);

    // The states of these devices: one answer per device. A single id goes as it is; a list
    // as "id;id;".
    int askState(const QString& devId);
    int askStates(const QStringList& devIds);
    int addDevice(const SDBDeviceInfo& rec, int seq = 0);
    int changeDevice(const SDBDeviceInfo& rec, int seq);
    int deleteDevice(const QString& devId, int seq);
    // quiet: refresh the stored names in the background (the answer says so).
    int askChannelNames(const QString& devId, bool quiet);
    // The channel count the SDK knows of a device (0 or below: none).
    static int channelCount(const QString& devId);

    int searchLan(int timeoutMs);
    // The same from any thread, for a receiver id taken on the GUI thread: posting may wait
    // on the SDK's locks.
    static int searchLan(int receiver, int timeoutMs);
    int startQuickConfig(const QByteArray& ssid, const QByteArray& configText, const QByteArray& addressText,
                         const QByteArray& gateway, int securityType, const unsigned char mac[6]);
    static int stopQuickConfig();
    int setDeviceWifi(const QByteArray& record, const QByteArray& devicePassword, int waitSeconds);
    // Sets the device's clock ("YYYY-MM-DD hh:mm:ss"); the answer is not read.
    int setDeviceClock(const QString& devId, const QByteArray& text, int timeoutMs);

signals:
    void stateAnswered(SdkResult result, const QString& devId, DeviceOnline state);
    void deviceAdded(SdkResult result, const DeviceRecord& record);
    void deviceChanged(SdkResult result, int seq, const DeviceRecord& record);
    void deviceDeleted(SdkResult result, int seq);
    void channelNamesAnswered(const ChannelNamesAnswer& answer);
    // result: the block's size, or an error (no devices, the search port taken).
    void lanSearchAnswered(SdkResult result, const QList<FoundDevice>& found);
    // A device that a quick configuration reached (result below 1 or device invalid: none).
    void quickConfigAnswered(SdkResult result, const FoundDevice& device);
    void wifiSetAnswered(const WifiSetAnswer& answer);

protected:
    bool onResult(const MsgContent& msg) override;
};

Q_DECLARE_METATYPE(DeviceRecord)
Q_DECLARE_METATYPE(FoundDevice)
Q_DECLARE_METATYPE(ChannelNamesAnswer)
Q_DECLARE_METATYPE(WifiSetAnswer)
