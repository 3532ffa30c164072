/*
 * Answers network questions for the app: the network name, the Wi-Fi interface's address, the
 * default gateway and whether there is a way out. Questions go through NetworkInfo(), which gives
 * the object set by SetNetworkInfo or else the built-in Linux one. Raw data comes from the route
 * table text and getifaddrs, and the gateway parser takes the text as an argument, so it works on
 * a table from either source. IPv4 addresses travel as 32-bit words with the first byte lowest.
 */
#include "shell/NetHelpers.h"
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
    static LinuxNetworkInfo* l = new LinuxNetworkInfo();
    return *l;
}
} // namespace

INetworkInfo* NetworkInfo() { return g_info ? g_info : &Linux(); }
// Ownership stays with the caller, who must keep info alive until another one or null is set; null
// brings back the Linux one.
void SetNetworkInfo(INetworkInfo* info) { g_info = info; }
QString WifiInterface() { return g_iface; }
void SetWifiInterface(const QString& name) { g_iface = name; }

// Wi-Fi wins if its interface has both an IPv4 address and a default gateway. Otherwise another
// interface with a default gateway is enough, with no check of its address.
int INetworkInfo::reachability() {
    std::string table = routeTable();
    const std::string wifi = WifiInterface().toStdString();
    if (!ipv4Addresses(WifiInterface()).empty() && ParseDefaultGateway(table, wifi, nullptr) == 0) return ViaWiFi;
    std::istringstream in(table);
    std::string line, name;
    std::getline(in, line); // column names
    while (std::getline(in, line)) {
        std::istringstream f(line);
        if (!(f >> name) || name == wifi) continue;
        if (ParseDefaultGateway(table, name, nullptr) == 0) return ViaOther;
    }
    return NotReachable;
}

QString LinuxNetworkInfo::currentSSID() {
    // Reading the associated network needs nl80211; a desktop without one reports none.
    return QString();
}

std::string LinuxNetworkInfo::routeTable() {
    std::ifstream f("/proc/net/route");
    if (!f) return {};
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::vector<uint32_t> LinuxNetworkInfo::ipv4Addresses(const QString& iface) {
    std::vector<uint32_t> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    QByteArray name = iface.toUtf8();
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_name) continue;
        if (name != a->ifa_name) continue;
        out.push_back(reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
    }
    freeifaddrs(list);
    return out;
}

namespace {
// Builds the value four bits per digit, so 1F gives 1 * 16 + 15 = 31. More than 8 digits would
// overflow 32 bits and are refused; *v is written only on success.
bool ReadHex32(const std::string& s, uint32_t* v) {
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
        // A default route has destination 0 and the gateway flag. If several rows match, the last
        // one wins.
        if (name != iface || d != 0 || !(fl & RTF_GATEWAY)) continue;
        // The kernel prints the address as the host reads its network-order word; on this
        // little-endian host the value is the address with its first byte lowest.
        gw = g;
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
    // Lowest byte first, so 0x04030201 starts with 1 and ends with 4. The longest result is 15
    // characters, which with the terminator fills the 16 bytes buf must have.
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
    if (list.empty()) return QStringLiteral("error");
    char buf[16];
    return QString::fromLatin1(IPv4ToDottedString(list.back(), buf));
}

// The comparison is case-sensitive, so car_ and Car_ are separate entries. The entry card has no
// underscore, so a name like cardinal matches too.
bool checkSSID(const QString& name) {
    static const char* kPrefixes[] = {"robot_", "card", "car_", "pirm_", "NVR",  "DVR",
                                      "talq_",  "IPC",  "Car_", "KUD_",  "zqjp_", "RANV"};
    for (auto* p : kPrefixes)
        if (name.startsWith(QLatin1String(p))) return true;
    return false;
}

} // namespace NetHelpers
