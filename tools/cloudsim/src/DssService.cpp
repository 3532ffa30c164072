// HLS front server and media server of the simulated cloud.
#include "cloudsim/DssService.h"
#include "XsDeadline.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>

namespace cloudsim {

namespace {

// The search starts at 1 to step over the leading slash. Each part is decoded after the cut, so an
// encoded slash inside a field cannot shift later fields. Empty parts are kept: "/a//b/" gives
// "a", "", "b" and "", which matters because Handle checks exact part counts.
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
    // The digit test turns away the signs and blanks that atoi accepts, so "-3.ts" gives -1, while
    // "12.ts" gives 12 because atoi stops at the dot.
    if (s.empty() || s[0] < '0' || s[0] > '9') return -1;
    return std::atoi(s.c_str());
}

}  // namespace

std::string DssService::Match(const Request& req) {
    if (req.listener == "hls") {
        // The stop prefix has to be tested first, since "/hls/" matches those paths too.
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
    // Pieces are appended, so a piece's position plus one is the number that its ETag carries in
    // Handle.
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

// The live thread uses this object, and destroying a std::thread that is still joinable ends the
// process, so it is joined first.
DssService::~DssService() { StopLive(); }

void DssService::SetTargetDuration(int seconds) {
    std::lock_guard<std::mutex> g(m_lock);
    m_targetSeconds = seconds > 0 ? seconds : 1;
}

void DssService::SetServerStyle(bool production) {
    std::lock_guard<std::mutex> g(m_lock);
    m_production = production;
}

int DssService::Answers(int status) {
    std::lock_guard<std::mutex> g(m_lock);
    // Status 0 asks for the total over all statuses.
    if (status == 0) {
        int n = 0;
        for (const auto& a : m_answers) n += a.second;
        return n;
    }
    auto it = m_answers.find(status);
    return it == m_answers.end() ? 0 : it->second;
}

void DssService::StartLive(const std::string& serial, int n, int periodMs) {
    // The old thread must be joined before m_live is assigned again, and before the stop flag is
    // cleared, or it would miss its stop.
    StopLive();
    m_liveStop = false;
    // At 25 frames a second, 2000 ms gives 50 frames; 30 ms would round down to 0 and is raised to
    // 1.
    const int frames = std::max(1, periodMs * 25 / 1000);
    m_live = std::thread([this, serial, n, periodMs, frames] {
        auto due = std::chrono::steady_clock::now();
        for (int k = 0; !m_liveStop; k++) {
            std::string piece = MakeTsPiece(k * frames, frames);
            if (!piece.empty()) AddPiece(serial, n, piece);
            // The due time advances by whole periods from the start, so the time spent making a
            // piece does not add up as drift.
            due += std::chrono::milliseconds(periodMs);
            std::unique_lock<std::mutex> g(m_lock);
            // AddPiece takes m_lock itself, so the lock is taken only for this wait. StopLive cuts
            // the wait short.
            m_liveWake.wait_until(g, due, [this] { return m_liveStop.load(); });
        }
    });
}

void DssService::StopLive() {
    {
        // Setting the flag under the lock keeps the thread from testing it, missing the
        // notification and then sleeping out its period.
        std::lock_guard<std::mutex> g(m_lock);
        m_liveStop = true;
    }
    m_liveWake.notify_all();
    // The join happens with the lock released, because the thread needs m_lock to finish its
    // round.
    if (m_live.joinable()) m_live.join();
}

void DssService::SetHold(bool on) {
    std::lock_guard<std::mutex> g(m_lock);
    m_hold = on;
    if (!on) m_released.notify_all();
}

void DssService::Handle(const Request& req, Reply& reply) {
    std::vector<std::string> parts = Split(req.path);
    std::unique_lock<std::mutex> g(m_lock);
    // Waiting releases m_lock, so SetHold can still get in. The result is not looked at: when the
    // time runs out, the request is answered although the hold is on.
    if (req.service == "dss:piece") m_released.wait_for(g, xs::Deadline(std::chrono::seconds(10)), [this] { return !m_hold; });
    // Piece answers counted by status once the answer is made (still under the lock).
    struct CountAnswer {
        const Request& req;
        Reply& reply;
        std::map<int, int>& answers;
        // Running in a destructor covers every return below. The object is declared after the lock
        // guard and so is destroyed before it, while m_lock is still held.
        ~CountAnswer() {
            if (req.service == "dss:piece") answers[reply.status]++;
        }
    } counted{req, reply, m_answers};
    // Fills in the refusal itself, 404 for an unknown serial and 403 for a wrong code, so that
    // callers just return on false.
    auto checkDevice = [&](const std::string& code, const std::string& serial) {
        auto it = m_codes.find(serial);
        if (it == m_codes.end()) {
            reply.status = 404;
            return false;
        }
        if (it->second != code) {
            reply.status = 403;
            if (m_production) {
                // A web server's refusal: a page for a browser, and the connection ends.
                reply.keepAlive = false;
                reply.headers.emplace_back("Content-Type", "text/html");
                reply.body = "<html>\r\n<head><title>403 Forbidden</title></head>\r\n<body>\r\n"
                             "<center><h1>403 Forbidden</h1></center>\r\n</body>\r\n</html>\r\n";
            }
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
        // Drops the five characters of ".m3u8". The name keeps any text after the digits:
        // "1_a.m3u8" is recorded as "1_a", while its stream number is 1.
        std::string name = parts[4].substr(0, parts[4].size() - 5);
        m_names.push_back(name);
        // Port 0 leaves the port out of the address.
        std::string server = "http://" + m_mediaHost + (m_mediaPort ? ":" + std::to_string(m_mediaPort) : "");
        int n = Number(name);
        reply.headers.emplace_back("Content-Type", "application/vnd.apple.mpegurl");
        // A playlist names the media server and dates nothing; a date is given only when a
        // test asks for one.
        std::string dated;
        // Zero means that no date was asked for, so the playlist has no date line.
        if (m_programDate) {
            const time_t date = (time_t)m_programDate;
            struct tm utc{};
            gmtime_r(&date, &utc);
            char when[64];
            std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S.000Z", &utc);
            dated = std::string("#EXT-X-PROGRAM-DATE-TIME:") + when + "\n";
        }
        const std::string target = std::to_string(m_targetSeconds);
        // The playlist lists a single piece and has no end tag, so players treat it as live. Code
        // and serial were decoded by Split and are encoded again for the address.
        reply.body = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" + target + "\n#EXT-X-MEDIA-SEQUENCE:1\n" +
                     dated + "#EXTINF:" + target + ".000,\n" +
                     server + "/download/" + wire::PercentEncode(parts[1]) + "/" + wire::PercentEncode(parts[2]) + "/" +
                     std::to_string(n) + ".ts\n";
        return;
    }
    if (req.service == "dss:piece") {
        // Set before the device check, because a production-style 403 turns it off again.
        reply.keepAlive = true;
        // download, code, serial, "<n>.ts"
        if (parts.size() != 4 || !EndsWith(parts[3], ".ts") || Number(parts[3]) < 0) {
            reply.status = 400;
            return;
        }
        if (!checkDevice(parts[1], parts[2])) return;
        // Going through Number makes "01.ts" and "1.ts" the same stream. A stream without pieces
        // gets an empty list here and ends in the 304 below.
        const std::vector<std::string>& pieces = m_pieces[parts[2] + "|" + std::to_string(Number(parts[3]))];
        std::string tag = req.Header("If-None-Match");
        // Production style sends quoted tags, so the quotes are removed before the tag is read.
        if (tag.size() >= 2 && tag.front() == '"' && tag.back() == '"') tag = tag.substr(1, tag.size() - 2);
        // A live stream: a newcomer starts at the newest piece.
        size_t next = pieces.empty() ? 1 : pieces.size();
        // The tag names the last piece the client got: "p3" asks for piece 4 even if five exist,
        // so nothing is skipped. Any other form of tag is treated as a newcomer's.
        if (tag.size() > 1 && tag[0] == 'p') next = (size_t)std::atoi(tag.c_str() + 1) + 1;
        auto quoted = [&](const std::string& t) { return m_production ? "\"" + t + "\"" : t; };
        if (m_production) {
            char date[64];
            const time_t now = time(nullptr);
            struct tm utc{};
            gmtime_r(&now, &utc);
            std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &utc);
            reply.headers.emplace_back("Date", date);
            reply.headers.emplace_back("Cache-Control", "no-cache");
        }
        // Nothing newer yet: after "p5" with five pieces, next is 6. The client gets its own tag
        // back and can ask again with it.
        if (next > pieces.size()) {
            reply.status = 304;
            reply.noLength = m_production;
            if (!tag.empty()) reply.headers.emplace_back("ETag", quoted(tag));
            return;
        }
        reply.headers.emplace_back("Content-Type", "video/mp2t");
        reply.headers.emplace_back("ETag", quoted("p" + std::to_string(next)));
        reply.body = pieces[next - 1];
        return;
    }
    reply.status = 404;
}

}  // namespace cloudsim
