// Firmware upgrade server and client-message server of the simulated cloud.
#include "cloudsim/FileServices.h"

#include <cjson/cJSON.h>

namespace cloudsim {

namespace {
// cJSON's lookup and type test both accept null, so a body that failed to parse, a missing field
// and a field that is not a string all read as "".
std::string Str(cJSON* o, const char* name) {
    cJSON* v = cJSON_GetObjectItemCaseSensitive(o, name);
    return cJSON_IsString(v) && v->valuestring ? v->valuestring : "";
}
}  // namespace

std::string UpgradeService::Match(const Request& req) {
    if (req.listener != "upgrade") return "";
    if (req.path == "/list") return "upgrade:list";
    if (req.path == "/download") return "upgrade:download";
    return "upgrade:other";
}

void UpgradeService::SetFirmware(const Firmware& f) {
    std::lock_guard<std::mutex> g(m_lock);
    // One firmware is kept for each device id; setting another replaces it.
    m_files[f.devId] = f;
}

void UpgradeService::Clear() {
    std::lock_guard<std::mutex> g(m_lock);
    m_files.clear();
    // A negative cut means that downloads are sent whole.
    m_cut = -1;
}

void UpgradeService::SetDownloadCut(int bytes) {
    std::lock_guard<std::mutex> g(m_lock);
    m_cut = bytes;
}

void UpgradeService::Handle(const Request& req, Reply& reply) {
    Faults f = m_sim.FaultsFor(req.service);
    cJSON* in = cJSON_Parse(req.body.c_str());
    std::string devId = Str(in, "DevID");
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_files.find(devId);
    if (req.service == "upgrade:list") {
        std::string cur = Str(in, "CurVersion");
        if (!in || Str(in, "UUID").empty() || Str(in, "Expect") != "Latest") {
            // A body that is not JSON, an empty UUID or another Expect value is refused before the
            // firmware is considered.
            reply.status = 400;
        } else if (it == m_files.end() || !(it->second.date > cur)) {
            reply.status = 204;
        } else {
            const Firmware& fw = it->second;
            std::string name = fw.fileName, id = fw.devId, date = fw.date;
            // rawNames overrides the three reply fields and is expected to hold two bars: "x|y|z"
            // gives name "x", id "y" and date "z".
            if (!fw.rawNames.empty()) {
                size_t a = fw.rawNames.find('|'), b = fw.rawNames.find('|', a + 1);
                name = fw.rawNames.substr(0, a);
                id = fw.rawNames.substr(a + 1, b - a - 1);
                date = fw.rawNames.substr(b + 1);
            }
            cJSON* out = cJSON_CreateObject();
            cJSON_AddStringToObject(out, "FileName", name.c_str());
            cJSON_AddStringToObject(out, "DevID", id.c_str());
            cJSON_AddStringToObject(out, "Date", date.c_str());
            // A size of zero or more is announced as it stands, even if it differs from the
            // content; a negative one means the real length.
            cJSON_AddNumberToObject(out, "FileSize", fw.announcedSize >= 0 ? fw.announcedSize : (double)fw.content.size());
            cJSON_AddStringToObject(out, "FileLevel", fw.fileLevel.c_str());
            cJSON_AddStringToObject(out, "ChangeLog", fw.changeLog.c_str());
            if (!fw.md5.empty()) cJSON_AddStringToObject(out, "MD5", fw.md5.c_str());
            char* t = cJSON_PrintUnformatted(out);
            reply.body = t;
            cJSON_free(t);
            cJSON_Delete(out);
            reply.headers.emplace_back("Content-Type", "application/json");
        }
    } else if (req.service == "upgrade:download") {
        // The download names the file by the check reply's fields.
        Firmware* fw = nullptr;
        // The device id plays no part here. The loop runs to the end, so of several matching
        // entries the last in map order is sent.
        for (auto& kv : m_files) {
            std::string name = kv.second.fileName, date = kv.second.date;
            if (!kv.second.rawNames.empty()) {
                size_t a = kv.second.rawNames.find('|'), b = kv.second.rawNames.find('|', a + 1);
                name = kv.second.rawNames.substr(0, a);
                date = kv.second.rawNames.substr(b + 1);
            }
            // A client may clean up odd names: raw-named entries match by date alone.
            bool nameOk = name == Str(in, "FileName") || !kv.second.rawNames.empty();
            if (nameOk && date == Str(in, "Date")) fw = &kv.second;
        }
        if (!fw) {
            reply.status = 404;
        } else {
            reply.headers.emplace_back("Content-Type", "application/octet-stream");
            reply.body = fw->content;
            // Only the reply's copy is shortened, not the stored firmware. A cut of 100 sends 100
            // bytes of 250; a cut at or above the length changes nothing.
            if (m_cut >= 0 && (size_t)m_cut < reply.body.size()) reply.body.resize((size_t)m_cut);
        }
    } else {
        reply.status = 404;
    }
    // Reached from every branch, and cJSON_Delete accepts the null of a failed parse.
    cJSON_Delete(in);
    (void)f;
}

std::string ClientMessageService::Match(const Request& req) {
    if (req.listener != "cm") return "";
    size_t slash = req.path.rfind('/');
    // The service name keeps just the last path segment, so "/a/x.bin" and "/b/x.bin" are both
    // "cm:x.bin". Handle still tells them apart, as it looks up the full path.
    return "cm:" + (slash == std::string::npos ? req.path : req.path.substr(slash + 1));
}

void ClientMessageService::Handle(const Request& req, Reply& reply) {
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_files.find(req.path);
    // The path must equal the one given to SetFile, and any method but GET is answered like a
    // missing file.
    if (req.method != "GET" || it == m_files.end()) {
        reply.status = 404;
        reply.body = "<html>not found</html>";
        return;
    }
    reply.headers.emplace_back("Content-Type", "application/octet-stream");
    reply.body = it->second;
}

void ClientMessageService::SetFile(const std::string& path, const std::string& body) {
    std::lock_guard<std::mutex> g(m_lock);
    m_files[path] = body;
}

void ClientMessageService::Clear() {
    std::lock_guard<std::mutex> g(m_lock);
    m_files.clear();
}

}  // namespace cloudsim
