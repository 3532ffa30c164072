/*
 * Sends a network's name and password coded in the lengths of UDP packets or in the multicast
 * addresses they go to. Three senders, zqconfigsend, ConfigSendPackage and zqmulticastconfigsend,
 * block their thread and repeat the data until ConfigSendStop clears g_running. The first repeats
 * ConfigSendCycle over the raw text; the other two prepare blocks in SecondGenerationStart and
 * share SendPackageLoop. The multicast position and the cycle's sender are plain globals, so only
 * one sender may run at a time. A packet hook, when set, receives the packets instead of the
 * network.
 */
#include "wificonfig/QuickConfigSend.h"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <cerrno>
#include "base/XClock.h"
#include "base/XLog.h"

namespace {
// The send loops poll this flag between packets, so a stop takes effect at the next check and not
// at once.
std::atomic<int> g_running{0};
// Set by ConfigSendArm on the thread about to send: the sender then keeps the flag as it finds
// it, so a stop that came in between (a device answered already) is not undone.
thread_local bool t_armed = false;
void StartRunning() {
    // Arming counts for one start only: the next sender on this thread that is not armed raises
    // the flag itself.
    if (!t_armed) g_running = 1;
    t_armed = false;
}
// Place in the multicast sequence, kept between calls of ConfigMulticastStep: the state and the
// index of the next packet within it.
int g_mcState = 0;
int g_mcIndex = 0;
uint32_t g_crcTable[256];
std::mutex g_hookLock;
ConfigPacketHook g_hook;

const char kBroadcast[] = "255.255.255.255";

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void BuildCrcTable() {
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        // One step of the reflected CRC-32 with polynomial 0xEDB88320, taking the lowest bit
        // first.
        for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        g_crcTable[i] = c;
    }
}

// The hook runs with g_hookLock held, so it must not set a hook or send a packet itself: the mutex
// is not recursive and the call would block.
bool Hooked(const char* ip, int port, const uint8_t* data, int len) {
    std::lock_guard<std::mutex> g(g_hookLock);
    if (!g_hook) return false;
    g_hook(ip, port, data, len);
    return true;
}

// The length-coded packets' content: ten 'e', then the network text, then zeros.
struct Payload {
    uint8_t bytes[2048];
    explicit Payload(const char* netText) {
        memset(bytes, 0, sizeof bytes);
        memset(bytes, 0x65, 10);
        // At most 512 bytes are taken, which keeps the copy inside the buffer and leaves zeros
        // behind it.
        if (netText) memcpy(bytes + 10, netText, strnlen(netText, 512));
    }
};

// The socket all length-coded packets of one sender leave from.
class LengthSender {
public:
    explicit LengthSender(const char* netText) : m_payload(netText) {}
    ~LengthSender() {
        if (m_fd >= 0) close(m_fd);
    }
    // With a hook set no socket is made and m_fd stays -1. If the hook is removed while such a
    // sender lives, its later packets are lost silently, so set the hook before the sender starts
    // and keep it until the sender ends.
    bool Open() {
        {
            std::lock_guard<std::mutex> g(g_hookLock);
            if (g_hook) return true;
        }
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // Without SO_BROADCAST the kernel refuses to send to 255.255.255.255.
        int on = 1;
        if (m_fd < 0 || setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) return false;
        return true;
    }
    void Send(const char* ip, int port, int len) {
        if (len < 0) len = 0; // lengths below the base cannot be sent; the device skips them
        // The length is the message; the cap only keeps sendto from reading past the payload.
        if (len > (int)sizeof m_payload.bytes) len = sizeof m_payload.bytes;
        if (Hooked(ip, port, m_payload.bytes, len)) return;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons((uint16_t)port);
        // A text that is no IPv4 address drops the packet, and so does the empty one zqconfigsend
        // uses for a null dest.
        if (inet_pton(AF_INET, ip, &a.sin_addr) != 1) return;
        // Send errors are ignored: the next cycle repeats everything.
        (void)!sendto(m_fd, m_payload.bytes, len, MSG_NOSIGNAL, (sockaddr*)&a, sizeof a);
    }

private:
    Payload m_payload;
    int m_fd = -1;
};

LengthSender* g_cycleSender = nullptr; // the sender ConfigSendCycle writes through

// Copies what stands between two markers. In "S:HomeNetP:s3cretT:3" the "S:" is at 0 and the "P:"
// at 9, so a becomes 2 and n is 7. A missing first marker is no error and leaves out and len as
// they were; a missing second one, or one that stands earlier, means the value runs to the end of
// the text.
int CopyField(const char* text, const char* from, const char* to, char* out, int32_t* len) {
    int a = FindConfigField(text, from);
    int b = FindConfigField(text, to);
    if (a < 0) return 0;
    a += 2;
    int n = b >= a ? b - a : (int)strlen(text + a);
    // Exactly kConfigFieldMax bytes still pass and leave no closing zero in the field, so readers
    // must go by the length.
    if (n > kConfigFieldMax) return ECONFIG_SEND_TOO_LONG;
    memset(out, 0, kConfigFieldMax);
    memcpy(out, text + a, n);
    *len = n;
    return 0;
}

// The address comes back in network byte order, or as 0 when the text has no readable one.
uint32_t LocalIp(const char* netText) {
    char ip[64];
    uint32_t v = 0;
    if (GetTextValue(netText, "ip:", ip, sizeof ip)) {
        in_addr a{};
        if (inet_pton(AF_INET, ip, &a) == 1) v = a.s_addr;
    }
    return v;
}

// The last number of the dotted address (the last byte in memory order).
int LastIpNumber(uint32_t ip) { return ((const uint8_t*)&ip)[3]; }

// Common start of the two package senders. The same text is parsed twice because the multicast
// block carries the scrambled password while the package is built from the plain one. Returns the
// number of lengths written, or an error code that the callers recognise by its being negative.
int SecondGenerationStart(const char* configText, const char* netText, const uint8_t* mac,
                          QuickConfigBlock* mcBlock, int* lengths) {
    QuickConfigBlock plain{};
    memset(mcBlock, 0, sizeof *mcBlock);
    // A name or password that does not fit its field is refused before anything is sent.
    if (ParseConfigText(configText, mcBlock) != 0 || ParseConfigTextPlain(configText, &plain) != 0)
        return ECONFIG_SEND_TOO_LONG;
    // A refused text has returned before this, with the flag and the arming as they were.
    StartRunning();
    uint32_t ip = LocalIp(netText);
    char ipText[32];
    inet_ntop(AF_INET, &ip, ipText, sizeof ipText);
    XLog_Message(3, 0, "SDK_LOG", "Local IP=%s\n", ipText);
    BuildCrcTable();
    if (mac) memcpy(mcBlock->mac, mac, 6);
    mcBlock->nameCrc = ConfigCrc32(mcBlock->name, mcBlock->nameLen);
    // The checksum covers the password bytes as they are sent, that is already scrambled.
    mcBlock->passwordCrc = ConfigCrc32(mcBlock->password, mcBlock->passwordLen);
    mcBlock->localIp = ip;
    // The position outlives a sender, so without this a new run would begin in the middle of the
    // last one's sequence.
    ConfigMulticastReset();
    plain.localIp = ip;
    return concrete_package(lengths, &plain);
}

// Each pass sends either one multicast step or the whole list of lengths. With multicastPhase the
// steps fill the first 25 seconds after start, and the list is repeated from then on.
void SendPackageLoop(LengthSender& s, const int* lengths, int count, uint64_t& last500, bool multicastPhase,
                     const QuickConfigBlock* mcBlock, uint64_t start) {
    while (g_running) {
        uint64_t passStart = ConfigNowMs();
        if (multicastPhase && passStart - start < 25000) {
            ConfigMulticastStep(mcBlock);
        } else {
            for (int i = 0; i < count && g_running; i++) {
                s.Send(kBroadcast, kConfigBroadcastPort, lengths[i]);
                Pause(20);
            }
        }
        // Multicast passes are short, so this packet goes out roughly every 50 ms between them. A
        // pass over the list takes longer than that (20 ms for each length), so there one follows
        // each pass.
        if (passStart - last500 > 50) {
            s.Send(kBroadcast, kConfigBroadcastPort, 500);
            last500 = passStart;
        }
        Pause(5);
    }
}
} // namespace

// An empty hook sends packets to the network again, but only from senders opened afterwards.
void SetConfigPacketHook(ConfigPacketHook hook) {
    std::lock_guard<std::mutex> g(g_hookLock);
    g_hook = std::move(hook);
}

uint64_t ConfigNowMs() { return XBASIC::NowMs(); }

void ConfigSendStop() { g_running = 0; }
// Must run on the thread that will send, because t_armed belongs to the thread. Armed elsewhere,
// the sender would raise the flag again and undo an early stop.
void ConfigSendArm() {
    g_running = 1;
    t_armed = true;
}
bool ConfigSendRunning() { return g_running != 0; }

uint32_t ConfigCrc32(const void* data, int len) {
    // Builds the table on first use, so the checksum also works when no sender has started. Empty
    // input gives 0.
    static std::once_flag once;
    std::call_once(once, BuildCrcTable);
    uint32_t c = 0xFFFFFFFFu;
    const uint8_t* p = (const uint8_t*)data;
    for (int i = 0; i < len; i++) c = g_crcTable[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

int FindConfigField(const char* text, const char* key) {
    if (!text || !key) return -1;
    const char* p = strstr(text, key);
    return p ? (int)(p - text) : -1;
}

// Works on a copy and stores it only at the end, so a text that is refused leaves the caller's
// block untouched. Fields the text does not cover, such as the MAC, keep their values.
int ParseConfigTextPlain(const char* text, QuickConfigBlock* block) {
    if (!text || !block) return ECONFIG_SEND_TOO_LONG;
    QuickConfigBlock b = *block;
    memset(b.name, 0, sizeof b.name);
    memset(b.password, 0, sizeof b.password);
    b.nameLen = b.passwordLen = 0;
    if (CopyField(text, "S:", "P:", b.name, &b.nameLen) != 0) return ECONFIG_SEND_TOO_LONG;
    if (CopyField(text, "P:", "T:", b.password, &b.passwordLen) != 0) return ECONFIG_SEND_TOO_LONG;
    int t = FindConfigField(text, "T:");
    // This is the character itself, so "T:3" stores '3' (51) and not 3. With nothing behind "T:"
    // it is the closing zero.
    b.type = t >= 0 ? text[t + 2] : 0;
    *block = b;
    return 0;
}

// As ParseConfigTextPlain, then XORs each password byte with its position plus a base. Equal
// letters thus become different bytes, and the same XOR would restore them.
int ParseConfigText(const char* text, QuickConfigBlock* block) {
    int r = ParseConfigTextPlain(text, block);
    if (r != 0) return r;
    for (int i = 0; i < block->passwordLen; i++)
        block->password[i] = (char)((uint8_t)block->password[i] ^ (uint8_t)(i + kConfigScramblerBase));
    return 0;
}

// The value runs from the key to the next space or the end of the text, cut to size - 1 characters
// so that the closing zero fits.
char* GetTextValue(const char* text, const char* key, char* out, int size) {
    if (!text || !key || !out || size <= 0) return nullptr;
    const char* p = strstr(text, key);
    if (!p) return nullptr;
    p += strlen(key);
    int n = 0;
    while (p[n] && p[n] != ' ' && n < size - 1) n++;
    memcpy(out, p, n);
    out[n] = 0;
    return out;
}

// The larger the base, the shorter the packets: type 3 gives 84, so the cycle opens with 1399 - 84
// = 1315 bytes.
int ConfigBaseValue(int encType) {
    switch (encType) {
    case 1: return 92;
    case 2: return 96;
    case 3: return 84;
    default: return 76;
    }
}

// Codes each text byte as two lengths, high half first. Each length is n + 16 * check + half,
// where check is the position modulo 16 XORed with the half sent before, which ties every packet
// to its predecessor. Returns the full count, 2 * len + 5, even when room is smaller and only part
// was written.
int ConfigCycleLengths(const char* text, int a, int* out, int room) {
    // The length that stands for code 0: 9 for base 84. For base 96 it is -3, and Send raises the
    // negative lengths to 0.
    const int n = 93 - a;
    const unsigned m = kConfigNibbleMask, M = kConfigNibbleByte;
    int count = 0;
    auto put = [&](int v) {
        if (count < room) out[count] = v;
        count++;
    };
    put(1399 - a);
    unsigned prevL = 0, d = 0;
    size_t len = text ? strlen(text) : 0;
    for (size_t p = 0; p < len; p++) {
        unsigned e = (uint8_t)text[p];
        unsigned i = 2 * (unsigned)p;
        unsigned H = (e >> 4) ^ m, L = (e & 15) ^ m;
        // For 'S' (0x53) at position 0 this puts n + H with H = 5 ^ m, and the next line puts n +
        // 16 * (1 ^ H) + L with L = 3 ^ m.
        put(n + 16 * (int)(prevL ^ (i % 16)) + (int)H);
        put(n + 16 * (int)(((i + 1) % 16) ^ H) + (int)L);
        prevL = L;
        // The XOR of all the text bytes, sent after the text as if it were one more byte.
        d ^= e;
    }
    unsigned i = 2 * (unsigned)len;
    unsigned Hd = (d >> 4) ^ m, Ld = (d & 15) ^ m;
    put(n + 16 * (int)(prevL ^ (i % 16)) + (int)Hd);
    put(n + 16 * (int)(((i + 1) % 16) ^ Hd) + (int)Ld);
    put(n + 16 * (int)(((i + 2) % 16) ^ Ld) + (int)m);
    put(n + (int)((16 * ((i + 3) % 16)) ^ M));
    return count;
}

// One full cycle. zqconfigsend sets g_cycleSender first, so its cycles share one socket. Called
// alone, the function opens a sender of its own and calls itself once. The text bytes go out only
// while g_running is set; the first packet and the last four go out regardless.
void ConfigSendCycle(const char* text, const char* dest, int port, int a) {
    if (!g_cycleSender) {
        LengthSender own("");
        if (!own.Open()) return;
        g_cycleSender = &own;
        ConfigSendCycle(text, dest, port, a);
        g_cycleSender = nullptr;
        return;
    }
    size_t len = text ? strlen(text) : 0;
    // One opening length, two for each byte and four that close the cycle.
    std::vector<int> lengths(2 * len + 5);
    int count = ConfigCycleLengths(text, a, lengths.data(), (int)lengths.size());
    g_cycleSender->Send(dest, port, lengths[0]);
    // Byte pairs stop with the flag; the check packets always complete the cycle.
    int body = 1 + 2 * (int)len;
    for (int k = 1; k < body && g_running; k++) {
        g_cycleSender->Send(dest, port, lengths[k]);
        Pause(1);
    }
    for (int k = body; k < count; k++) {
        g_cycleSender->Send(dest, port, lengths[k]);
        if (k < count - 1) Pause(1);
    }
}

int zqconfigsend(const char* configText, const char* netText, const char* dest, int encType, int broadcast) {
    // Only tests that name and password fit their fields; the cycles send configText itself,
    // unchanged.
    QuickConfigBlock probe{};
    if (ParseConfigTextPlain(configText, &probe) != 0) return ECONFIG_SEND_TOO_LONG;
    XLog_Message(3, 0, "SDK_LOG", "Config Send Ver[%s %s]\n", __DATE__, __TIME__);
    StartRunning();
    const int a = ConfigBaseValue(encType);
    LengthSender s(netText);
    if (!s.Open()) return ECONFIG_SEND_SOCKET;
    g_cycleSender = &s;
    int k = 0;
    while (g_running) {
        // One packet of 500 bytes before the eleventh round and again after every ten.
        if (k >= 10) {
            s.Send(kBroadcast, kConfigBroadcastPort, 500);
            k = 0;
        }
        k++;
        ConfigSendCycle(configText, dest ? dest : "", kConfigGatewayPort, a);
        Pause(50);
        if (broadcast && g_running) {
            ConfigSendCycle(configText, kBroadcast, kConfigBroadcastPort, a);
            Pause(50);
        }
    }
    // Must be cleared before s goes out of scope, or a later lone ConfigSendCycle would use a dead
    // object.
    g_cycleSender = nullptr;
    return 0;
}

int ConfigSendPackage(const char* configText, const char* netText, const char*, int, int, const uint8_t* mac) {
    int lengths[kConfigMaxLengths];
    QuickConfigBlock mc{};
    int count = SecondGenerationStart(configText, netText, mac, &mc, lengths);
    if (count < 0) return count;
    XLog_Message(3, 0, "SDK_LOG", "Config Send Ver[%s %s]\n", __DATE__, __TIME__);
    LengthSender s(netText);
    if (!s.Open()) return ECONFIG_SEND_SOCKET;
    uint64_t last500 = 0;
    SendPackageLoop(s, lengths, count, last500, false, &mc, ConfigNowMs());
    return 0;
}

// As ConfigSendPackage, but with the multicast phase first.
int zqmulticastconfigsend(const char* configText, const char* netText, const char*, int, int, const uint8_t* mac) {
    int lengths[kConfigMaxLengths];
    QuickConfigBlock mc{};
    int count = SecondGenerationStart(configText, netText, mac, &mc, lengths);
    if (count < 0) return count;
    XLog_Message(3, 0, "SDK_LOG", "Config Send Ver000000000[%s %s]\n", __DATE__, __TIME__);
    LengthSender s(netText);
    if (!s.Open()) return ECONFIG_SEND_SOCKET;
    uint64_t last500 = 0;
    SendPackageLoop(s, lengths, count, last500, true, &mc, ConfigNowMs());
    return 0;
}

// The data sits in the address, 226.a.b.c, and the one payload byte is constant. Returns -1 only
// when no socket can be made; a failed send still gives 0.
int ConfigMulticastSend(int a, int b, int c) {
    char ip[32];
    snprintf(ip, sizeof ip, "226.%d.%d.%d", a & 127, b & 255, c & 255);
    static const uint8_t kByte = 0x61;
    if (Hooked(ip, kConfigMulticastPort, &kByte, 1)) return 0;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        // The library never ends the process: the packet is lost, the sequence goes on.
        XLog_Message(6, 0, "SDK_LOG", "socket: %s\n", strerror(errno));
        return -1;
    }
    sockaddr_in d{};
    d.sin_family = AF_INET;
    d.sin_port = htons(kConfigMulticastPort);
    inet_pton(AF_INET, ip, &d.sin_addr);
    (void)!sendto(fd, &kByte, 1, MSG_NOSIGNAL, (sockaddr*)&d, sizeof d);
    close(fd);
    return 0;
}

void ConfigMulticastReset() {
    g_mcState = 0;
    g_mcIndex = 0;
}

// Sends at most one packet per call and moves on. The order is MAC, password length, password, its
// checksum, name length, name, its checksum, local address, then again from the MAC. The second
// number of the address tells the kind and the index: 0 to 2 for the MAC, from 48 for the name,
// from 64 for the password.
void ConfigMulticastStep(const QuickConfigBlock* b) {
    int& s = g_mcState;
    int& k = g_mcIndex;
    const uint8_t* pw = (const uint8_t*)b->password;
    const uint8_t* nm = (const uint8_t*)b->name;
    auto bytes = [&](int base, const uint8_t* data, int len, int next) {
        if (2 * k + 1 < len) {
            ConfigMulticastSend(base + k, data[2 * k + 1], data[2 * k]);
            k++;
            if (2 * k >= len) s = next, k = 0;
        } else {
            ConfigMulticastSend(base + k, 0, data[len - 1]); // the odd last byte alone
            s = next;
            k = 0;
        }
    };
    // The low half goes first: 0x12345678 is sent as 0x56, 0x78 and then 0x12, 0x34.
    auto crc = [&](int base, uint32_t c, int next) {
        ConfigMulticastSend(base + k, (int)((c >> (16 * k + 8)) & 255), (int)((c >> (16 * k)) & 255));
        if (++k >= 2) s = next, k = 0;
    };
    switch (s) {
    case 0:
        if (k < 3) {
            ConfigMulticastSend(k, b->mac[2 * k + 1], b->mac[2 * k]);
            k++;
        } else {
            s = 1;
            k = 0;
        }
        break;
    case 1:
        ConfigMulticastSend(32, b->passwordLen, b->passwordLen);
        // An empty password has no bytes to send, but its checksum still follows. An empty name
        // skips both its bytes and its checksum.
        s = b->passwordLen > 0 ? 2 : 3;
        k = 0;
        break;
    case 2: bytes(64, pw, b->passwordLen, 3); break;
    case 3: crc(96, b->passwordCrc, 4); break;
    case 4:
        if (b->nameLen > 0) {
            ConfigMulticastSend(16, b->nameLen, b->nameLen);
            s = 5;
        } else {
            s = 7;
        }
        k = 0;
        break;
    case 5: bytes(48, nm, b->nameLen, 6); break;
    case 6: crc(80, b->nameCrc, 7); break;
    default: {
        int d = LastIpNumber(b->localIp);
        ConfigMulticastSend(112, d, d);
        s = 0;
        k = 0;
        break;
    }
    }
}

// Builds a frame of total length, 0x41, both text lengths, name, password, last address number and
// a 16-bit byte sum, low byte first. It then codes the frame three bits at a time. A name of 7 and
// a password of 6 bytes give 20 bytes, 54 chunks and 60 lengths with the marks; the caller must
// provide room for them all.
int concrete_package(int* lengths, const QuickConfigBlock* block) {
    const int S = block->nameLen, P = block->passwordLen;
    uint8_t B[2 * kConfigFieldMax + 7];
    int n = 0;
    B[n++] = (uint8_t)(S + P + 7);
    B[n++] = 0x41;
    B[n++] = (uint8_t)S;
    B[n++] = (uint8_t)P;
    memcpy(B + n, block->name, S);
    n += S;
    memcpy(B + n, block->password, P);
    n += P;
    B[n++] = (uint8_t)LastIpNumber(block->localIp);
    unsigned sum = 0;
    for (int i = 0; i < n; i++) sum += B[i];
    B[n++] = (uint8_t)(sum & 0xFF);
    B[n++] = (uint8_t)((sum >> 8) & 0xFF);
    int count = 0;
    for (int i = 0; i < 3; i++) lengths[count++] = 1300;
    // The stream is read byte after byte, each from its lowest bit; the first bit of a chunk
    // is its lowest bit.
    const int bits = 8 * n;
    for (int q = 0; 3 * q < bits; q++) {
        // Longer frames repeat a mark after 32 chunks, that is after 12 bytes.
        if (q == 32 && n >= 15)
            for (int i = 0; i < 3; i++) lengths[count++] = 1301;
        int v = 0;
        // The last chunk may have fewer than three bits left; the missing ones stay 0.
        for (int t = 0; t < 3 && 3 * q + t < bits; t++) {
            int bit = 3 * q + t;
            v |= ((B[bit / 8] >> (bit % 8)) & 1) << t;
        }
        // The length holds both the chunk number and its bits. A first byte of 20 (binary 10100)
        // gives v = 4 and length 132, then v = 2 and length 138.
        lengths[count++] = 128 + 8 * q + v;
    }
    return count;
}
