#pragma once
#include <QString>
#include <QStringList>
#include <vector>
#include <cstdint>
#include <string>

// The phone's network as the screens see it; Linux reads /proc and the interface list,
// tests install a fake.
class INetworkInfo {
public:
    virtual ~INetworkInfo() {}
    // Current Wi-Fi network name; empty when none is known.
    virtual QString currentSSID() = 0;
    // Text of the routing table in the /proc/net/route form; empty when unreadable.
    virtual std::string routeTable() = 0;
    // IPv4 addresses (network order) of an interface, in list order.
    virtual std::vector<uint32_t> ipv4Addresses(const QString& iface) = 0;
    enum Reach { NotReachable = 0, ViaWiFi = 1, ViaOther = 2 };
    // Wi-Fi when the Wi-Fi interface has an address and a default route, other when some
    // other interface has a default route, else not reachable.
    virtual int reachability();
    // Router MAC (BSSID) of the current Wi-Fi network as "aa:bb:cc:dd:ee:ff"; empty when none.
    virtual QString currentBSSID() { return QString(); }
    // IPv4 netmasks (network order) of an interface, in the order of ipv4Addresses.
    virtual std::vector<uint32_t> ipv4Netmasks(const QString&) { return {}; }
    // IPv4 name servers of the resolver (network order), in their configured order.
    virtual std::vector<uint32_t> dnsServers() { return {}; }
};

INetworkInfo* NetworkInfo();
// Null restores the Linux provider. The caller keeps ownership.
void SetNetworkInfo(INetworkInfo* info);

// The interface that stands for the phone's Wi-Fi ("wlan0" unless set).
QString WifiInterface();
void SetWifiInterface(const QString& name);

class LinuxNetworkInfo : public INetworkInfo {
public:
    QString currentSSID() override;
    std::string routeTable() override;
    std::vector<uint32_t> ipv4Addresses(const QString& iface) override;
    QString currentBSSID() override;
    std::vector<uint32_t> ipv4Netmasks(const QString& iface) override;
    std::vector<uint32_t> dnsServers() override;
};

// IPv4 "nameserver" lines of a resolv.conf text, in order (network order).
std::vector<uint32_t> ParseResolvConf(const std::string& text);

// Default-route gateway of iface in a /proc/net/route text; the last one wins.
// 0 and the address (network order) or -1.
int ParseDefaultGateway(const std::string& table, const std::string& iface, uint32_t* out);

// 0 and the default gateway of the Wi-Fi interface, or -1.
int GetDefaultGateway(uint32_t* out);
// "%d.%d.%d.%d" of the bytes lowest first; buf holds at least 16 bytes.
char* IPv4ToDottedString(uint32_t addr, char* buf);

namespace NetHelpers {
// Name of the current Wi-Fi network, or a null text.
QString getWifiName();
// Same, the empty text when none.
QString getCurrent_SSID();
// Last IPv4 address of the Wi-Fi interface, or "error".
QString getCurrent_IP_Address();
// A device's own access point, by its name prefix (case-sensitive).
bool checkSSID(const QString& name);
// Router MAC of the current Wi-Fi network, or the empty text.
QString getCurrent_Mac();
// Netmask of the Wi-Fi interface's last IPv4 address as dotted text, or a null text.
QString getCurrent_Netmask();
// The resolver's IPv4 name servers as dotted texts.
QStringList getDnsServers();
// The folder of the adding screens' router records: caches/"CacheInfo"/"RouterInfo" (not
// created).
QString getAPInfoFilePath();
} // namespace NetHelpers
