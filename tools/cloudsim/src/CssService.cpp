// Cloud-storage commands and object store of the simulated cloud.
#include <cjson/cJSON.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>

#include "cloudsim/CloudSim.h"

namespace cloudsim {

namespace {

// A missing member, one that is not a string and a null object all give an empty string, so
// callers can pass the result of a failed parse.
std::string Str(cJSON* o, const char* name) {
    cJSON* v = cJSON_GetObjectItemCaseSensitive(o, name);
    return cJSON_IsString(v) && v->valuestring ? v->valuestring : "";
}

// HMAC-SHA1 yields 20 bytes, which is the size of mac and becomes 28 Base64 characters.
std::string Hmac64(const std::string& key, const std::string& text) {
    unsigned char mac[20];
    unsigned len = 0;
    HMAC(EVP_sha1(), key.data(), (int)key.size(), (const unsigned char*)text.data(), text.size(), mac, &len);
    return wire::Base64Encode(std::string((const char*)mac, len));
}

// What the object store accepts for a key: signed by the device's code.
std::string ObjectAuth(const std::string& code, const std::string& key) { return "KSS " + Hmac64(code, "obj\n" + key); }

// Empty fields are kept, so "a||b" gives "a", "" and "b". The result has at least one element,
// even for empty input.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> v;
    size_t pos = 0;
    for (;;) {
        size_t e = s.find(sep, pos);
        v.push_back(s.substr(pos, e == std::string::npos ? std::string::npos : e - pos));
        if (e == std::string::npos) break;
        pos = e + 1;
    }
    return v;
}

// Takes ownership: doc is deleted here and must not be used afterwards. If printing fails, the
// text is an empty JSON object.
std::string Print(cJSON* doc) {
    char* t = cJSON_PrintUnformatted(doc);
    std::string s = t ? t : "{}";
    cJSON_free(t);
    cJSON_Delete(doc);
    return s;
}

}  // namespace

// Decides by listener tag and not by path. Commands are named one by one, such as
// "css:css_list_seg", so faults and counts can be set and read for a single command.
std::string CssService::Match(const Request& req) {
    if (req.listener == "kss") return "kss";
    if (req.listener != "css") return "";
    cJSON* doc = cJSON_Parse(req.body.c_str());
    std::string cmd = Str(doc, "cmd");
    cJSON_Delete(doc);
    return "css:" + cmd;
}

void CssService::Handle(const Request& req, Reply& reply) {
    // Read before the state lock is taken, because FaultsFor takes the log lock; this way the two
    // are not held together.
    Faults f = m_sim.FaultsFor(req.service);
    std::lock_guard<std::mutex> g(m_sim.StateLock());
    if (req.service == "kss") {
        std::string key = wire::PercentDecode(req.path.substr(1));
        // The serial is whatever precedes the first underscore, so a device whose serial contains
        // one cannot be addressed here.
        std::string serial = key.substr(0, key.find('_'));
        Device* d = m_sim.FindDeviceLocked(serial);
        // Not found is the default that a match below replaces. The signature is checked before
        // the search, so an unsigned request gets 403 whether or not the object exists.
        reply.status = 404;
        reply.body = "<html>no such object</html>";
        if (!d || req.Header("Authorization") != ObjectAuth(d->codes["css"], key)) {
            reply.status = 403;
            return;
        }
        for (auto& e : m_sim.StorageLocked(serial)) {
            std::vector<std::string> k = Split(e.first, '|');  // stream, mark, day
            for (const StoredSegment& seg : e.second) {
                // Keys are rebuilt from the stored parts and compared instead of being parsed, so
                // underscores in a stream name cause no confusion. For stream "s", mark "m", day
                // "d" and segment 7 of "cam1" this is "cam1_plt_s_m_d_seg=7.dat", which returns
                // the list of object names.
                std::string base = serial + "_plt_" + k[0] + "_" + k[1] + "_" + k[2] + "_seg=" + seg.id + ".dat";
                if (key == base) {
                    cJSON* arr = cJSON_CreateArray();
                    for (auto& o : seg.objects) cJSON_AddItemToArray(arr, cJSON_CreateString(o.first.c_str()));
                    reply.status = 200;
                    reply.body = Print(arr);
                    return;
                }
                for (auto& o : seg.objects) {
                    std::vector<std::string> t = Split(o.first, '-');
                    // Only names of three parts can be fetched. "10-20-3" is served under a key
                    // ending in "_seg=7_10-20_sec=3.dat".
                    if (t.size() != 3) continue;
                    std::string ok = serial + "_css_" + k[0] + "_" + k[1] + "_" + k[2] + "_seg=" + seg.id + "_" + t[0] +
                                     "-" + t[1] + "_sec=" + t[2] + ".dat";
                    if (key == ok) {
                        reply.status = 200;
                        reply.headers.emplace_back("Content-Type", "application/octet-stream");
                        reply.body = o.second;
                        return;
                    }
                }
            }
        }
        return;
    }
    cJSON* in = cJSON_Parse(req.body.c_str());
    std::string serial = Str(in, "uuid"), cmd = Str(in, "cmd"), date = Str(in, "date");
    cJSON* param = cJSON_GetObjectItem(in, "param");
    Device* d = m_sim.FindDeviceLocked(serial);
    // An unknown device has an empty code, and the check below refuses an empty code even if the
    // signature would match.
    std::string code = d ? d->codes["css"] : "";
    std::string toSign = serial + "\n" + cmd + "\n" + date;
    if (cmd == "css_sig_common") toSign += "\n" + Str(param, "verb") + "\n" + Str(param, "bucket");
    // The signature covers at most 127 bytes, so the caller has to cut its text at the same point
    // before signing.
    if (toSign.size() > 127) toSign.resize(127);
    cJSON* out = cJSON_CreateObject();
    // Comes first in the chain, so no command runs without a valid signature. The error still
    // leaves as JSON through the common end.
    if (!d || code.empty() || Str(in, "auth") != Hmac64(code, toSign)) {
        reply.status = 403;
        cJSON_AddStringToObject(out, "error", "auth");
    } else if (cmd == "css_list_stream") {
        cJSON* arr = cJSON_AddArrayToObject(out, "streams");
        std::map<std::string, cJSON*> byStream;
        for (auto& e : m_sim.StorageLocked(serial)) {
            std::vector<std::string> k = Split(e.first, '|');
            // A reference into the map, so the object created below is remembered. Two days of one
            // stream and mark thus share one entry with two dates. The map only borrows the
            // objects; arr owns them.
            cJSON*& s = byStream[k[0] + "|" + k[1]];
            if (!s) {
                s = cJSON_CreateObject();
                cJSON_AddStringToObject(s, "name", k[0].c_str());
                cJSON_AddStringToObject(s, "mark", k[1].c_str());
                cJSON_AddArrayToObject(s, "dates");
                cJSON_AddItemToArray(arr, s);
            }
            cJSON_AddItemToArray(cJSON_GetObjectItem(s, "dates"), cJSON_CreateString(k[2].c_str()));
        }
    } else if (cmd == "css_list_date" || cmd == "css_list_seg") {
        cJSON* stream = cJSON_GetObjectItem(param, "stream");
        std::string name = Str(stream, "name"), mark = Str(stream, "mark"), day = Str(param, "date");
        // Both commands filter by stream and mark. The first lists the days, and the second lists
        // the segments of the one day asked for.
        cJSON* arr = cJSON_AddArrayToObject(out, cmd == "css_list_date" ? "dates" : "segs");
        for (auto& e : m_sim.StorageLocked(serial)) {
            std::vector<std::string> k = Split(e.first, '|');
            if (k[0] != name || k[1] != mark) continue;
            if (cmd == "css_list_date") {
                cJSON_AddItemToArray(arr, cJSON_CreateString(k[2].c_str()));
            } else if (k[2] == day) {
                for (const StoredSegment& seg : e.second) {
                    cJSON* o = cJSON_CreateObject();
                    cJSON_AddStringToObject(o, "id", seg.id.c_str());
                    cJSON* t = cJSON_AddObjectToObject(o, "time");
                    cJSON_AddStringToObject(t, "begin", seg.begin.c_str());
                    cJSON_AddStringToObject(t, "end", seg.end.c_str());
                    cJSON_AddItemToArray(arr, o);
                }
            }
        }
    } else if (cmd == "css_sig_location") {
        cJSON* sig = cJSON_AddObjectToObject(out, "sig");
        cJSON_AddStringToObject(sig, "host", "127.0.0.1");
        cJSON_AddNumberToObject(sig, "port", m_sim.ObjectStorePort());
        cJSON_AddStringToObject(sig, "bucket", "bucket1");
    } else if (cmd == "css_sig_common") {
        cJSON* s0 = cJSON_GetArrayItem(cJSON_GetObjectItem(param, "sig"), 0);
        // Only the first element is signed. The object key is appended to the serial as it stands,
        // so it must bring its own leading underscore to match a stored key.
        cJSON* sig = cJSON_AddArrayToObject(out, "sig");
        cJSON_AddItemToArray(sig, cJSON_CreateString(ObjectAuth(code, serial + Str(s0, "objectkey")).c_str()));
    } else if (cmd == "css_sig_get") {
        cJSON* stream = cJSON_GetObjectItem(param, "stream");
        cJSON* objs = cJSON_GetObjectItem(param, "objs");
        // Only the first object is looked at. If it is missing or not a string, the split gives
        // one part and the reply carries an empty list.
        std::vector<std::string> t = Split(cJSON_IsArray(objs) && cJSON_GetArrayItem(objs, 0) &&
                                                   cJSON_IsString(cJSON_GetArrayItem(objs, 0))
                                               ? cJSON_GetArrayItem(objs, 0)->valuestring
                                               : "",
                                           '-');
        cJSON* sig = cJSON_AddObjectToObject(out, "sig");
        cJSON_AddStringToObject(sig, "time", date.c_str());
        cJSON* arr = cJSON_AddArrayToObject(sig, "objs");
        if (t.size() == 3) {
            // Must be spelled exactly like the key built in the object store branch above, since
            // the signature is checked against the key requested there.
            std::string key = serial + "_css_" + Str(stream, "name") + "_" + Str(stream, "mark") + "_" +
                              Str(param, "date") + "_seg=" + Str(param, "seg") + "_" + t[0] + "-" + t[1] + "_sec=" + t[2] +
                              ".dat";
            cJSON* o = cJSON_CreateObject();
            cJSON_AddStringToObject(o, "auth", ObjectAuth(code, key).c_str());
            cJSON_AddItemToArray(arr, o);
        }
    } else {
        // An unknown command is answered with 400 and an empty JSON object.
        reply.status = 400;
    }
    cJSON_Delete(in);
    reply.headers.emplace_back("Content-Type", "application/json");
    // A raw body replaces the JSON but keeps status and headers. Print frees out in the normal
    // case, so it is deleted separately only when Print was not called.
    reply.body = f.rawBody.empty() ? Print(out) : f.rawBody;
    if (!f.rawBody.empty()) cJSON_Delete(out);
}

}  // namespace cloudsim
