/*
 * Reports the Wi-Fi name, access point, addresses, masks, DNS servers and default gateway.
 * Questions go through an INetworkInfo that can be replaced; the default one reads the system's
 * interface list, two system files and NetworkManager. IPv4 addresses travel as 32-bit words with
 * the first byte lowest, which is the form IPv4ToDottedString expects. The NetHelpers functions
 * turn the answers into texts, and their failure values differ from one to another.
 */
#include "shell/NetHelpers.h"
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include "shell/AppPaths.h"
#include "shell/BackgroundWork.h"
#include <QElapsedTimer>
#include <mutex>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ifaddrs.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sstream>
#include <vector>

namespace {
INetworkInfo* g_info = nullptr;
QString g_iface = QStringLiteral("wlan0");
LinuxNetworkInfo& Linux() {
    // Created on first use and not deleted, so it stays usable while other statics are destroyed
    // at exit.
    static LinuxNetworkInfo* l = new LinuxNetworkInfo();
    return *l;
}
} // namespace

INetworkInfo* NetworkInfo() { return g_info ? g_info : &Linux(); }
// The pointer is not owned and must outlive its use. Null restores the Linux implementation.
void SetNetworkInfo(INetworkInfo* info) { g_info = info; }
QString WifiInterface() { return g_iface; }
void SetWifiInterface(const QString& name) { g_iface = name; }

int INetworkInfo::reachability() {
    std::string table = routeTable();
    const std::string wifi = WifiInterface().toStdString();
    // Wi-Fi counts only with both an address and a default gateway. If wlan0 has an address but
    // only eth0 has a default route, the answer is ViaOther.
    if (!ipv4Addresses(WifiInterface()).empty() && ParseDefaultGateway(table, wifi, nullptr) == 0) return ViaWiFi;
    std::istringstream in(table);
    std::string line, name;
    std::getline(in, line); // column names
    while (std::getline(in, line)) {
        std::istringstream f(line);
        if (!(f >> name) || name == wifi) continue;
        // Each row only supplies an interface name; the whole table is searched again for that
        // name's gateway.
        if (ParseDefaultGateway(table, name, nullptr) == 0) return ViaOther;
    }
    return NotReachable;
}

namespace {
// The access point the Wi-Fi interface is associated with, asked of NetworkManager on the
// system bus. Local IPC with a short time-out, so a missing or stuck service costs little.
constexpr int kBusTimeoutMs = 250;
const char* kNm = "org.freedesktop.NetworkManager";

QVariant NmProperty(const QString& path, const char* iface, const char* name) {
    QDBusInterface props(QLatin1String(kNm), path, QStringLiteral("org.freedesktop.DBus.Properties"),
                         QDBusConnection::systemBus());
    // Failures give an invalid QVariant, which the callers convert to an empty path or text.
    if (!props.isValid()) return {};
    props.setTimeout(kBusTimeoutMs);
    QDBusReply<QDBusVariant> r = props.call(QStringLiteral("Get"), QLatin1String(iface), QLatin1String(name));
    return r.isValid() ? r.value().variant() : QVariant();
}

QString ActiveAccessPoint() {
    if (!QDBusConnection::systemBus().isConnected()) return {};
    QDBusInterface nm(QLatin1String(kNm), QStringLiteral("/org/freedesktop/NetworkManager"), QLatin1String(kNm),
                      QDBusConnection::systemBus());
    if (!nm.isValid()) return {};
    nm.setTimeout(kBusTimeoutMs);
    QDBusReply<QDBusObjectPath> dev = nm.call(QStringLiteral("GetDeviceByIpIface"), WifiInterface());
    if (!dev.isValid()) return {};
    const QVariant ap = NmProperty(dev.value().path(), "org.freedesktop.NetworkManager.Device.Wireless",
                                   "ActiveAccessPoint");
    const QString path = ap.value<QDBusObjectPath>().path();
    // NetworkManager gives the path "/" when there is no active access point.
    return path == QLatin1String("/") ? QString() : path;
}

// Screens ask for the network name often (each play window, the login screen, each add
// screen) on the GUI thread, which must not wait for the bus: they get the last answer, and an
// answer older than two seconds is asked for again on a worker. The very first question
// finds nothing yet (no Wi-Fi) and starts the first read.
struct WifiIdentity {
    QString ssid, bssid;
};
WifiIdentity ReadIdentity() {
    WifiIdentity id;
    const QString ap = ActiveAccessPoint();
    if (!ap.isEmpty()) {
        // The network name arrives as raw bytes, not as a D-Bus string, so it is decoded here as
        // UTF-8.
        id.ssid = QString::fromUtf8(NmProperty(ap, "org.freedesktop.NetworkManager.AccessPoint", "Ssid").toByteArray());
        id.bssid = NmProperty(ap, "org.freedesktop.NetworkManager.AccessPoint", "HwAddress").toString();
    }
    return id;
}
// mu guards the other members. reading is true while a worker is under way, so calls in the
// meantime do not start a second one.
struct IdentityCache {
    std::mutex mu;
    QElapsedTimer age;
    WifiIdentity value;
    bool reading = false;
};
IdentityCache& Cache() {
    static IdentityCache* c = new IdentityCache;  // workers may still write it at exit
    return *c;
}
WifiIdentity CurrentIdentity() {
    IdentityCache& c = Cache();
    std::lock_guard<std::mutex> lock(c.mu);
    // age is invalid until the first read has finished, which makes the first call start one.
    if (!c.reading && (!c.age.isValid() || c.age.elapsed() >= 2000)) {
        c.reading = true;
        BackgroundWork::Run(nullptr, [] {
            // The bus is read before the lock is taken; otherwise the GUI thread would wait on the
            // lock for as long as the bus took.
            WifiIdentity id = ReadIdentity();
            IdentityCache& c = Cache();
            std::lock_guard<std::mutex> lock(c.mu);
            c.value = id;
            // The two seconds count from the arrival of the answer, not from the request.
            c.age.start();
            c.reading = false;
        });
    }
    return c.value;
}
} // namespace

QString LinuxNetworkInfo::currentSSID() { return CurrentIdentity().ssid; }

QString LinuxNetworkInfo::currentBSSID() { return CurrentIdentity().bssid; }

namespace {
// One value per IPv4 address of the interface, in the system's order.
template <class Pick>
std::vector<uint32_t> EachIpv4Of(const QString& iface, Pick pick) {
    std::vector<uint32_t> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    const QByteArray name = iface.toUtf8();
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // An interface without an address has a null ifa_addr, and one interface can appear once
        // per address family.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_name) continue;
        if (name != a->ifa_name) continue;
        // pick must return a plain value, because the list it reads from is freed below.
        out.push_back(pick(*a));
    }
    freeifaddrs(list);
    return out;
}
} // namespace

std::vector<uint32_t> LinuxNetworkInfo::ipv4Netmasks(const QString& iface) {
    return EachIpv4Of(iface, [](const ifaddrs& a) -> uint32_t {
        const sockaddr* m = a.ifa_netmask;
        // A missing mask becomes 0 instead of being skipped, so masks stay in step with the
        // addresses from ipv4Addresses.
        return m && m->sa_family == AF_INET ? reinterpret_cast<const sockaddr_in*>(m)->sin_addr.s_addr : 0;
    });
}

std::vector<uint32_t> ParseResolvConf(const std::string& text) {
    std::vector<uint32_t> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string key, value;
        if (!(f >> key >> value) || key != "nameserver") continue;
        in_addr a{};
        // IPv6 name servers fail this conversion and are left out.
        if (inet_pton(AF_INET, value.c_str(), &a) == 1) out.push_back(a.s_addr);
    }
    return out;
}

std::vector<uint32_t> LinuxNetworkInfo::dnsServers() {
    std::ifstream f("/etc/resolv.conf");
    if (!f) return {};
    std::stringstream ss;
    ss << f.rdbuf();
    return ParseResolvConf(ss.str());
}

std::string LinuxNetworkInfo::routeTable() {
    std::ifstream f("/proc/net/route");
    if (!f) return {};
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::vector<uint32_t> LinuxNetworkInfo::ipv4Addresses(const QString& iface) {
    return EachIpv4Of(iface, [](const ifaddrs& a) { return reinterpret_cast<const sockaddr_in*>(a.ifa_addr)->sin_addr.s_addr; });
}

namespace {
bool ReadHex32(const std::string& s, uint32_t* v) {
    // Eight hex digits fill 32 bits exactly, so the shifts below cannot overflow.
    if (s.empty() || s.size() > 8) return false;
    uint32_t r = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        r = (r << 4) | (uint32_t)d;
    }
    *v = r;
    return true;
}
} // namespace

// Returns 0 when the interface has a default gateway and -1 otherwise. out may be null when only
// the answer matters, and it is not written on failure.
int ParseDefaultGateway(const std::string& table, const std::string& iface, uint32_t* out) {
    std::istringstream in(table);
    std::string line;
    bool found = false;
    uint32_t gw = 0;
    bool header = true;
    while (std::getline(in, line)) {
        if (header) { // the column names
            header = false;
            continue;
        }
        std::istringstream fields(line);
        std::string name, dest, gate, flags;
        if (!(fields >> name >> dest >> gate >> flags)) continue;
        uint32_t d, g, fl;
        if (!ReadHex32(dest, &d) || !ReadHex32(gate, &g) || !ReadHex32(flags, &fl)) continue;
        // A default route has destination 0 and the gateway flag. The row "wlan0 00000000 0101A8C0
        // 0003" qualifies, and its gateway prints as 192.168.1.1.
        if (name != iface || d != 0 || !(fl & RTF_GATEWAY)) continue;
        // The kernel prints the address as the host reads its network-order word; on this
        // little-endian host the value is the address with its first byte lowest.
        gw = g;
        // The loop goes on, so the last matching row wins. Metrics are not compared.
        found = true;
    }
    if (!found) return -1;
    if (out) *out = gw;
    return 0;
}

int GetDefaultGateway(uint32_t* out) {
    std::string table = NetworkInfo()->routeTable();
    if (table.empty()) return -1;
    return ParseDefaultGateway(table, WifiInterface().toStdString(), out);
}

char* IPv4ToDottedString(uint32_t addr, char* buf) {
    std::snprintf(buf, 16, "%u.%u.%u.%u", addr & 0xFF, (addr >> 8) & 0xFF, (addr >> 16) & 0xFF,
                  (addr >> 24) & 0xFF);
    return buf;
}

namespace NetHelpers {

QString getWifiName() {
    QString s = NetworkInfo()->currentSSID();
    return s.isEmpty() ? QString() : s;
}

QString getCurrent_SSID() {
    QString s = NetworkInfo()->currentSSID();
    return s.isNull() ? QStringLiteral("") : s;
}

QString getCurrent_IP_Address() {
    auto list = NetworkInfo()->ipv4Addresses(WifiInterface());
    // Failure is the text "error", not an empty one, so callers must compare against it.
    if (list.empty()) return QStringLiteral("error");
    char buf[16];
    // With several addresses on the interface, the last one is used.
    return QString::fromLatin1(IPv4ToDottedString(list.back(), buf));
}

bool checkSSID(const QString& name) {
    static const char* kPrefixes[] = {"robot_", "card", "car_", "pirm_", "NVR",  "DVR",
                                      "talq_",  "IPC",  "Car_", "KUD_",  "zqjp_", "RANV"};
    for (auto* p : kPrefixes)
        if (name.startsWith(QLatin1String(p))) return true;
    return false;
}

QString getCurrent_Mac() {
    QString s = NetworkInfo()->currentBSSID();
    return s.isNull() ? QStringLiteral("") : s;
}

QString getCurrent_Netmask() {
    auto addrs = NetworkInfo()->ipv4Addresses(WifiInterface());
    auto masks = NetworkInfo()->ipv4Netmasks(WifiInterface());
    // Addresses and masks come from two separate calls, so unequal counts mean they cannot be
    // paired. The last mask belongs to the address that getCurrent_IP_Address returns.
    if (addrs.empty() || masks.size() != addrs.size() || masks.back() == 0) return QString();
    char buf[16];
    return QString::fromLatin1(IPv4ToDottedString(masks.back(), buf));
}

QStringList getDnsServers() {
    QStringList out;
    char buf[16];
    // fromLatin1 copies the text, so one buffer serves every address. The order of the servers is
    // kept.
    for (uint32_t a : NetworkInfo()->dnsServers()) out << QString::fromLatin1(IPv4ToDottedString(a, buf));
    return out;
}

} // namespace NetHelpers

QString NetHelpers::getAPInfoFilePath() { return AppPaths::caches() + QStringLiteral("/CacheInfo/RouterInfo"); }
