// Square services and the genuineness lookup of the simulated cloud.
#include <cjson/cJSON.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cloudsim/CloudSim.h"

namespace cloudsim {

namespace {

// Match compares against these ids, and Serve has a branch for each, except those that fall
// through to its last line.
const char* const kSquare[] = {"v925", "v926", "v927", "v928", "v929", "v930", "v931", "v932", "v933", "v934",
                               "v936", "v937", "v938", "v939", "p825", "p826", "p827", "p828", "p829", "p830",
                               "p831", "p832"};

// dataJson is inserted as it stands, so it must already be JSON; plain text has to bring its own
// quotes, as in Ok.
std::string Answer(int code, const std::string& dataJson) {
    return "{\"code\":" + std::to_string(code) + ",\"data\":" + dataJson + "}";
}
std::string Ok() { return Answer(10001, "\"ok\""); }

// Frees doc. The fallback is "null" so that the text still fits as the data value in Answer.
std::string Print(cJSON* doc) {
    char* t = cJSON_PrintUnformatted(doc);
    std::string s = t ? t : "null";
    cJSON_free(t);
    cJSON_Delete(doc);
    return s;
}

std::string IdJson(const std::string& id) { return "{\"id\":" + wire::JsonQuote(id) + "}"; }

// Form parts carry their values as the client gave them (only CR and LF removed).
std::string FormValue(const Request& req, const char* name) { return req.Form(name); }

// The file name of the multipart "file" part.
std::string UploadName(const Request& req) {
    // The two attributes must appear in exactly this order and spacing. A part with
    // filename="cat.jpg" gives cat.jpg; a missing part or closing quote gives an empty name.
    const std::string key = "name=\"file\"; filename=\"";
    size_t at = req.body.find(key);
    if (at == std::string::npos) return "";
    at += key.size();
    size_t end = req.body.find('"', at);
    return end == std::string::npos ? "" : req.body.substr(at, end - at);
}

// Finds the set or creates it. The owner is used only on creation, so an edit by another user
// leaves it unchanged. The reference holds only until sets are added or removed.
PhotoSet& SetOf(SquareState& sq, const std::string& id, const std::string& owner) {
    for (PhotoSet& s : sq.photoSets)
        if (s.id == id) return s;
    PhotoSet s;
    s.id = id;
    s.owner = owner;
    sq.photoSets.push_back(s);
    return sq.photoSets.back();
}

// Searches all sets, and reports through in the set that holds the photo, which callers need in
// order to erase it.
SquarePhoto* PhotoOf(SquareState& sq, const std::string& id, PhotoSet** in = nullptr) {
    for (PhotoSet& s : sq.photoSets)
        for (SquarePhoto& p : s.photos)
            if (p.id == id) {
                if (in) *in = &s;
                return &p;
            }
    return nullptr;
}

// The square's answer (JSON before Base64) to a request with checked signature.
std::string Serve(const std::string& id, const std::vector<std::string>& f, const Request& req, SquareState& sq) {
    // The last two fields are the time and the signature, so an index that reaches them reads as
    // empty. With five fields, field(2) is the last one available and field(3) gives "".
    auto field = [&](size_t i) { return i + 2 < f.size() ? wire::PercentDecode(f[i]) : std::string(); };
    const std::string user = field(0);
    if (id == "v925" || id == "v926") {
        const auto& list = id == "v925" ? sq.published : sq.shared;
        cJSON* arr = cJSON_CreateArray();
        for (auto& kv : list) {
            cJSON* o = cJSON_CreateObject();
            cJSON_AddStringToObject(o, "devId", kv.first.c_str());
            cJSON_AddStringToObject(o, "title", kv.second.c_str());
            cJSON_AddItemToArray(arr, o);
        }
        return Answer(10001, Print(arr));
    }
    if (id == "v927" || id == "v928") {
        const std::string dev = field(1);
        auto& list = id == "v927" ? sq.published : sq.shared;
        // An unregistered device is refused before the list is touched; v931 lifts that state.
        if (sq.unregistered.count(dev)) return Answer(10004, "\"unknown device\"");
        // A device already listed gets 20001 with its address, and its stored title stays as it
        // was.
        if (list.count(dev)) return "{\"code\":20001,\"url\":\"http:\\/\\/share.cloud.test\\/" + dev + "\"}";
        list[dev] = field(2);
        return "{\"code\":10001,\"url\":\"http:\\/\\/share.cloud.test\\/" + dev + "\"}";
    }
    // Erasing a device that is not listed does nothing and still answers Ok, so the request can be
    // repeated.
    if (id == "v929" || id == "v930") {
        (id == "v929" ? sq.published : sq.shared).erase(field(1));
        return Ok();
    }
    if (id == "v931") {
        sq.unregistered.erase(field(1));
        return Answer(10001, "\"registered\"");
    }
    if (id == "v939") return sq.unregistered.count(field(1)) ? Answer(10002, "\"unknown device\"") : Ok();
    if (id == "v932") {
        sq.comments.push_back({user, field(2), field(1)});
        return Answer(10001, "\"posted\"");
    }
    if (id == "v933") {
        cJSON* arr = cJSON_CreateArray();
        for (const SquareComment& c : sq.comments)
            if (c.target == user) {
                cJSON* o = cJSON_CreateObject();
                cJSON_AddStringToObject(o, "user", c.user.c_str());
                cJSON_AddStringToObject(o, "body", c.body.c_str());
                cJSON_AddItemToArray(arr, o);
            }
        return Answer(10001, Print(arr));
    }
    if (id == "v934")
        return "{\"code\":10001,\"data\":{\"devId\":" + wire::JsonQuote(user) +
               "},\"url\":\"http:\\/\\/share.cloud.test\\/dev\"}";
    // One loop serves two lists: p825 gives the sets owned by the user, p829 the photos of the set
    // named in the second field.
    if (id == "p825" || id == "p829") {
        cJSON* arr = cJSON_CreateArray();
        for (const PhotoSet& s : sq.photoSets) {
            if (id == "p825" && s.owner == user) {
                cJSON* o = cJSON_CreateObject();
                cJSON_AddStringToObject(o, "id", s.id.c_str());
                cJSON_AddStringToObject(o, "name", s.name.c_str());
                cJSON_AddNumberToObject(o, "photos", (double)s.photos.size());
                cJSON_AddItemToArray(arr, o);
            }
            if (id == "p829" && s.id == field(1))
                for (const SquarePhoto& p : s.photos) {
                    cJSON* o = cJSON_CreateObject();
                    cJSON_AddStringToObject(o, "id", p.id.c_str());
                    cJSON_AddStringToObject(o, "title", p.title.c_str());
                    cJSON_AddItemToArray(arr, o);
                }
        }
        return Answer(10001, Print(arr));
    }
    if (id == "p826" || id == "p832") {
        // p826 always makes a new set, while p832 edits the named one and creates it if it is
        // unknown. Sets and photos share one counter: after "set4" the next photo is "photo5".
        PhotoSet& s = SetOf(sq, id == "p826" ? "set" + std::to_string(sq.nextId++) : field(1), user);
        s.name = FormValue(req, "po.name");
        s.location = FormValue(req, "po.location");
        s.description = FormValue(req, "po.description");
        s.style = FormValue(req, "po.style");
        return Answer(10001, IdJson(s.id));
    }
    if (id == "p827") {
        // Uploading to an unknown set id creates that set, with the uploader as its owner.
        PhotoSet& s = SetOf(sq, field(1), user);
        SquarePhoto p;
        p.id = "photo" + std::to_string(sq.nextId++);
        p.title = FormValue(req, "po.title");
        p.description = FormValue(req, "po.description");
        p.location = FormValue(req, "po.location");
        p.fileName = UploadName(req);
        p.bytes = req.Form("file");
        p.cover = req.Form("coverPic") == "1";
        s.photos.push_back(p);
        return Answer(10001, IdJson(p.id));
    }
    if (id == "p828") {
        PhotoSet* from = nullptr;
        SquarePhoto* p = PhotoOf(sq, field(1), &from);
        if (!p) return Answer(10002, "\"unknown photo\"");
        // The photo is copied first, because erasing it below leaves p invalid. The copy keeps id,
        // file and cover flag, which this request does not change.
        SquarePhoto moved = *p;
        moved.title = FormValue(req, "po.title");
        moved.description = FormValue(req, "po.description");
        moved.location = FormValue(req, "po.location");
        const std::string to = FormValue(req, "po.categoryId");
        // Erasing must come before SetOf, which may add a set and so move the one that from points
        // to. The pointer difference turns p into an index for the iterator.
        from->photos.erase(from->photos.begin() + (p - from->photos.data()));
        // Without a category the photo returns to its own set, but at the end of it.
        SetOf(sq, to.empty() ? from->id : to, user).photos.push_back(moved);
        return Answer(10001, IdJson(moved.id));
    }
    if (id == "p830") {
        PhotoSet* in = nullptr;
        // Deleting an unknown photo is answered with Ok, unlike editing one.
        if (SquarePhoto* p = PhotoOf(sq, field(1), &in)) in->photos.erase(in->photos.begin() + (p - in->photos.data()));
        return Ok();
    }
    if (id == "p831") {
        const std::string set = field(1);
        // The photos go with their set, as they are stored inside it.
        sq.photoSets.erase(std::remove_if(sq.photoSets.begin(), sq.photoSets.end(),
                                          [&](const PhotoSet& s) { return s.id == set; }),
                           sq.photoSets.end());
        return Ok();
    }
    if (id == "v936") return Answer(10001, "[]");
    return Ok();  // v937, v938: short-video edits are accepted
}

}  // namespace

std::string SquareService::Match(const Request& req) {
    if (req.path == "/jni/pvcchecker.jsp") return "genuine";
    for (const char* id : kSquare)
        if (req.path.rfind(std::string("/webservice/") + id + "/", 0) == 0) return id;
    return "";
}

void SquareService::Handle(const Request& req, Reply& reply) {
    Faults f = m_sim.FaultsFor(req.service);
    if (req.service == "genuine") {
        std::string code = req.QueryParam("code");
        // Any code is echoed back as real. This reply is plain JSON, without the Base64 used
        // below.
        reply.body = f.rawBody.empty() ? "{\"code\":" + wire::JsonQuote(code) + ",\"real\":true}" : f.rawBody;
        return;
    }
    // Fields: ..., milliseconds, signature; the first field is the signed payload.
    std::string rest = req.path.substr(req.service.size() + 13);
    std::vector<std::string> fields;
    size_t pos = 0;
    for (;;) {
        size_t e = rest.find('&', pos);
        fields.push_back(rest.substr(pos, e == std::string::npos ? std::string::npos : e - pos));
        if (e == std::string::npos) break;
        pos = e + 1;
    }
    std::string json;
    // At least three fields are needed, payload, time and signature, even when signatures are not
    // being checked.
    bool sigOk = fields.size() >= 3;
    if (sigOk && m_sim.CheckSignatures()) {
        // The first field is signed as it was sent, before decoding. Time and signature are
        // counted from the end, since the number of fields between varies by service.
        sigOk = fields.back() == m_sim.Signature(1, std::strtoull(fields[fields.size() - 2].c_str(), nullptr, 10), fields[0]);
    }
    if (!sigOk) {
        json = "{\"code\":10003,\"msg\":\"bad signature\"}";
    } else {
        // Serve works with references into the shared square state, so the lock covers the whole
        // call.
        std::lock_guard<std::mutex> g(m_sim.StateLock());
        if (f.rawBody.empty() && !f.hasCode && !f.dropCode) {
            json = Serve(req.service, fields, req, m_sim.SquareLocked());
        } else {
            // A faked answer leaves the state alone, as a refused request would.
            SquareState scratch = m_sim.SquareLocked();
            // The copy also absorbs the id counter, so a faked upload does not use up a number.
            json = Serve(req.service, fields, req, scratch);
        }
    }
    // A raw body replaces the bad-signature answer as well.
    if (!f.rawBody.empty()) json = f.rawBody;
    reply.headers.emplace_back("Content-Type", "text/plain");
    reply.body = wire::Base64Encode(wire::WithCode(json, f));
}

}  // namespace cloudsim
