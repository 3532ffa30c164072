// HLS front server and media server of the simulated cloud.
#include "cloudsim/DssService.h"
#include "XsDeadline.h"

#include <chrono>
#include <cstdlib>
#include <ctime>

namespace cloudsim {

namespace {

std::vector<std::string> Split(const std::string& path) {
    std::vector<std::string> out;
    size_t pos = 1;
    while (pos <= path.size()) {
        size_t e = path.find('/', pos);
        if (e == std::string::npos) e = path.size();
        out.push_back(wire::PercentDecode(path.substr(pos, e - pos)));
        pos = e + 1;
    }
    return out;
}

bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Leading decimal digits of s as a number, -1 without any.
int Number(const std::string& s) {
    if (s.empty() || s[0] < '0' || s[0] > '9') return -1;
    return std::atoi(s.c_str());
}

}  // namespace

std::string DssService::Match(const Request& req) {
    if (req.listener == "hls") {
        if (req.path.rfind("/hls/stop/", 0) == 0) return "hls:stop";
        if (req.path.rfind("/hls/", 0) == 0) return "hls:playlist";
        return "hls:other";
    }
    if (req.listener == "dss") return req.path.rfind("/download/", 0) == 0 ? "dss:piece" : "dss:other";
    return "";
}

void DssService::SetDevice(const std::string& serial, const std::string& code) {
    std::lock_guard<std::mutex> g(m_lock);
    m_codes[serial] = code;
}

void DssService::SetMediaServer(const std::string& host, int port) {
    std::lock_guard<std::mutex> g(m_lock);
    m_mediaHost = host;
    m_mediaPort = port;
}

void DssService::AddPiece(const std::string& serial, int n, const std::string& bytes) {
    std::lock_guard<std::mutex> g(m_lock);
    m_pieces[serial + "|" + std::to_string(n)].push_back(bytes);
}

int DssService::Pieces(const std::string& serial, int n) {
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_pieces.find(serial + "|" + std::to_string(n));
    return it == m_pieces.end() ? 0 : (int)it->second.size();
}

std::vector<std::string> DssService::PlaylistNames() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_names;
}

void DssService::SetProgramDate(int64_t seconds) {
    std::lock_guard<std::mutex> g(m_lock);
    m_programDate = seconds;
}

void DssService::SetHold(bool on) {
    std::lock_guard<std::mutex> g(m_lock);
    m_hold = on;
    if (!on) m_released.notify_all();
}

void DssService::Handle(const Request& req, Reply& reply) {
    std::vector<std::string> parts = Split(req.path);
    std::unique_lock<std::mutex> g(m_lock);
    if (req.service == "dss:piece") m_released.wait_for(g, xs::Deadline(std::chrono::seconds(10)), [this] { return !m_hold; });
    auto checkDevice = [&](const std::string& code, const std::string& serial) {
        auto it = m_codes.find(serial);
        if (it == m_codes.end()) {
            reply.status = 404;
            return false;
        }
        if (it->second != code) {
            reply.status = 403;
            return false;
        }
        return true;
    };
    if (req.service == "hls:stop") {
        // hls, stop, code, serial, client, n
        if (parts.size() != 6 || Number(parts[5]) < 0) {
            reply.status = 400;
            return;
        }
        if (!checkDevice(parts[2], parts[3])) return;
        reply.body = "OK";
        return;
    }
    if (req.service == "hls:playlist") {
        // hls, code, serial, client, "<stream>.m3u8"
        if (parts.size() != 5 || !EndsWith(parts[4], ".m3u8") || Number(parts[4]) < 0 || parts[3].empty()) {
            reply.status = 400;
            return;
        }
        if (!checkDevice(parts[1], parts[2])) return;
        std::string name = parts[4].substr(0, parts[4].size() - 5);
        m_names.push_back(name);
        std::string server = "http://" + m_mediaHost + (m_mediaPort ? ":" + std::to_string(m_mediaPort) : "");
        int n = Number(name);
        reply.headers.emplace_back("Content-Type", "application/vnd.apple.mpegurl");
        // A playlist names the media server and dates nothing; a date is given only when a
        // test asks for one.
        std::string dated;
        if (m_programDate) {
            const time_t date = (time_t)m_programDate;
            struct tm utc{};
            gmtime_r(&date, &utc);
            char when[64];
            std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S.000Z", &utc);
            dated = std::string("#EXT-X-PROGRAM-DATE-TIME:") + when + "\n";
        }
        reply.body = std::string("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:1\n") +
                     dated + "#EXTINF:2.000,\n" +
                     server + "/download/" + wire::PercentEncode(parts[1]) + "/" + wire::PercentEncode(parts[2]) + "/" +
                     std::to_string(n) + ".ts\n";
        return;
    }
    if (req.service == "dss:piece") {
        reply.keepAlive = true;
        // download, code, serial, "<n>.ts"
        if (parts.size() != 4 || !EndsWith(parts[3], ".ts") || Number(parts[3]) < 0) {
            reply.status = 400;
            return;
        }
        if (!checkDevice(parts[1], parts[2])) return;
        const std::vector<std::string>& pieces = m_pieces[parts[2] + "|" + std::to_string(Number(parts[3]))];
        std::string tag = req.Header("If-None-Match");
        // A live stream: a newcomer starts at the newest piece.
        size_t next = pieces.empty() ? 1 : pieces.size();
        if (tag.size() > 1 && tag[0] == 'p') next = (size_t)std::atoi(tag.c_str() + 1) + 1;
        if (next > pieces.size()) {
            reply.status = 304;
            if (!tag.empty()) reply.headers.emplace_back("ETag", tag);
            return;
        }
        reply.headers.emplace_back("Content-Type", "video/mp2t");
        reply.headers.emplace_back("ETag", "p" + std::to_string(next));
        reply.body = pieces[next - 1];
        return;
    }
    reply.status = 404;
}

}  // namespace cloudsim
