/*
 * Lets tests read back recorded alarm-push requests and build their answers. Bytes decodes a hex
 * argument and Rec rebuilds the SDK struct from it. Picture requests, message 6004, go one of two
 * ways: ServePictures answers from a callback, while HoldPictures parks each in g_held, under
 * g_mu, until ReleasePicture delivers it. Both ways end in PictureAnswer, which writes the file.
 */
#include "testing/McDouble.h"
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

namespace capidouble::mc {

namespace {
std::mutex g_mu;
std::map<std::string, Call> g_held;  // path -> request waiting for ReleasePicture

int Nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
    return (bool)out;
}

// The file is written before the answer exists, so a receiver told 0 finds it in place. Absent
// bytes or a failed write give errorCode.
Answer PictureAnswer(const Call& c, const std::optional<std::string>& bytes, int errorCode) {
    Answer a;
    a.str = c.arg(1);
    a.param1 = bytes && WriteFile(c.arg(1), *bytes) ? 0 : errorCode;
    return a;
}

template <class T>
T Rec(const Call& c, size_t arg) {
    T r;
    std::memset(&r, 0, sizeof r);
    std::string b = Bytes(c, arg);
    std::memcpy(&r, b.data(), std::min(b.size(), sizeof r));
    return r;
}
}  // namespace

// Lower-case hex only, all or nothing: "0a1f" gives the bytes 10 and 31, while an odd length or a
// foreign character gives an empty string.
std::string Bytes(const Call& c, size_t arg) {
    std::string h = c.arg(arg), out;
    if (h.size() % 2) return out;
    for (size_t i = 0; i < h.size(); i += 2) {
        int hi = Nibble(h[i]), lo = Nibble(h[i + 1]);
        if (hi < 0 || lo < 0) return std::string();
        out += (char)(hi * 16 + lo);
    }
    return out;
}

SMCSearchAlarmInfo LastSearch() { return Rec<SMCSearchAlarmInfo>(Last("MC_SearchAlarmInfo"), 1); }
SMCAlarmPicInfo LastPicture() { return Rec<SMCAlarmPicInfo>(Last("MC_SearchAlarmPic"), 2); }

std::vector<PictureRequest> PictureRequests() {
    std::vector<PictureRequest> out;
    for (const Call& c : CallsNamed("MC_SearchAlarmPic")) out.push_back({c.arg(1), Rec<SMCAlarmPicInfo>(c, 2)});
    return out;
}

// Each text is followed by a zero byte: "ab" and "c" make param1 5 and param3 2. A negative total
// makes param2 the number of texts.
Answer AlarmList(const std::string& serial, const std::vector<std::string>& texts, int total) {
    Answer a;
    for (const std::string& t : texts) {
        a.data += t;
        a.data += '\0';
    }
    a.param1 = (int)a.data.size();
    a.param2 = total < 0 ? (int)texts.size() : total;
    a.param3 = (int)texts.size();
    a.str = serial;
    return a;
}

std::string AlarmText(const std::string& id, const std::string& event, const std::string& startTime,
                      const std::string& status, const std::string& picSize, const std::string& extInfoJson) {
    std::string t = "{\"ID\":\"" + id + "\",\"AlarmInfo\":{\"Channel\":\"00\",\"Event\":\"" + event +
                    "\",\"StartTime\":\"" + startTime + "\",\"Status\":\"" + status +
                    "\",\"Pic\":\"http://127.0.0.1/download/x/y/" + id + ".jpeg\"";
    if (!extInfoJson.empty()) t += ",\"ExtInfo\":" + extInfoJson;
    return t + "},\"picSize\":\"" + picSize + "\"}";
}

void ServePictures(std::function<std::optional<std::string>(uint64_t id, bool thumbnail)> content, int errorCode) {
    Respond(6004, [content, errorCode](const Call& c) -> std::optional<Answer> {
        SMCAlarmPicInfo r = Rec<SMCAlarmPicInfo>(c, 2);
        return PictureAnswer(c, content(r.uId, r.picSize[0] != 0), errorCode);
    });
}

void HoldPictures() {
    {
        std::lock_guard<std::mutex> g(g_mu);
        g_held.clear();
    }
    Respond(6004, [](const Call& c) -> std::optional<Answer> {
        std::lock_guard<std::mutex> g(g_mu);
        // Keyed by path: a second request for the same path replaces the first.
        g_held[c.arg(1)] = c;
        return std::nullopt;
    });
}

bool ReleasePicture(const std::string& path, const std::optional<std::string>& bytes, int errorCode) {
    Call c;
    {
        std::lock_guard<std::mutex> g(g_mu);
        auto it = g_held.find(path);
        if (it == g_held.end()) return false;
        c = it->second;
        g_held.erase(it);
    }
    // Delivered after g_mu is released, because a receiver may ask for the next picture at once,
    // and the handler takes that mutex.
    Deliver(c.receiver, 6004, c.seq, PictureAnswer(c, bytes, errorCode));
    return true;
}

}  // namespace capidouble::mc
