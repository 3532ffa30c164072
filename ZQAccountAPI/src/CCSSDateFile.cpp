/*
 * Plays one day of cloud recording as a byte stream. CCSSDateFile walks the day's sections, lists
 * the object names of each and has CCSSFileObj load one object at a time on a worker thread. Read
 * passes on the loaded bytes and starts the next object when the current one is used up or has
 * failed. Open must come first, as it creates the fetch object without which SeekTo and Read
 * return -1. The lock covers only what the worker shares; CCSSDateFile's own position, cursor and
 * sections have none, so its calls must not overlap.
 */
#include "ZQAccountAPI/CCSSDateFile.h"

#include <cjson/cJSON.h>

#include <cstring>

#include "ZQAccountAPI/CssRequests.h"
#include "ZQAccountAPI/IZQAccount.h"
#include "base/CXJson.h"
#include "base/XClock.h"
#include "base/XLog.h"

using namespace ZQAccountAPI;

namespace {
int64_t NowSec() { return (int64_t)(XBASIC::NowMs() / 1000); }
}  // namespace

// ---- CCSSFileObj ----

CCSSFileObj::~CCSSFileObj() {
    // The worker uses this object's members, so it has to finish first. The join is still needed
    // afterwards, because destroying a joinable std::thread ends the program.
    WaitIdle();
    if (m_thread.joinable()) m_thread.join();
}

// Polls until the worker is done, then drops the loaded data. The lock is not held while waiting,
// since Run needs it to store its result. Calling this from the worker itself would never return.
void CCSSFileObj::WaitIdle() {
    while (m_busy.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::lock_guard<std::mutex> g(m_lock);
    m_obj.Reset();
}

// Always returns 0; a failed download shows up later, through Read. An earlier fetch is waited
// for, not cancelled, so this can block for as long as that one takes.
int CCSSFileObj::Start(const SCSSFetchRequest& req) {
    WaitIdle();
    if (m_thread.joinable()) m_thread.join();
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_req = req;
        m_state = 1;
        m_result = 0;
        m_pos = 0;
    }
    // Set before the thread exists: set afterwards, it could overwrite the false of a worker that
    // had already finished, and WaitIdle would wait for ever.
    m_busy = true;
    m_thread = std::thread(&CCSSFileObj::Run, this);
    return 0;
}

// Works on its own copy of the request and downloads without the lock, so Read can answer 0 in the
// meantime. The download is tried up to three times and stops at the first success.
void CCSSFileObj::Run() {
    SCSSFetchRequest r;
    {
        std::lock_guard<std::mutex> g(m_lock);
        r = m_req;
    }
    std::string stream = CssStreamName(r.channel, r.stream, r.kind);
    XData* data = nullptr;
    int res = -1;
    for (int i = 0; i < 3 && res != 0; i++)
        res = AS_KssAPICommand(r.obj.host.c_str(), r.obj.port, r.serial.c_str(), stream.c_str(), CssMark(r.kind),
                               r.day.c_str(), r.segId.c_str(), r.obj.name.c_str(), r.obj.bucket.c_str(),
                               r.obj.auth.c_str(), r.obj.date.c_str(), &data, 100000);
    auto got = XAutoRef<XData>::Adopt(data);
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_pos = 0;
        m_result = res;
        m_obj = res == 0 ? std::move(got) : XAutoRef<XData>();
        got.Reset();
        m_state = 2;
    }
    // Cleared last, after the result is stored, so that WaitIdle does not release the object while
    // this run could still fill it.
    m_busy = false;
}

// Returns 0 while the download runs, -1 when nothing was started, the byte count while data
// remains and -100 once it is used up. An object of 1000 bytes read in steps of 400 gives 400,
// 400, 200, then -100.
int CCSSFileObj::Read(char* buf, int size) {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_state == 1) return 0;
    if (m_state == 0) return -1;
    if (m_result != 0) {
        // The error is reported once; then this fetch counts as used up.
        int r = m_result;
        m_result = 0;
        m_state = 0;
        return r < 0 ? r : -1;
    }
    if (!m_obj) return 0;
    if (m_pos >= m_obj->len) return -100;
    int n = std::min(size, m_obj->len - m_pos);
    std::memcpy(buf, m_obj->data + m_pos, (size_t)n);
    m_pos += n;
    return n;
}

// ---- CCSSDateFile ----

CCSSDateFile::CCSSDateFile(int streamType) : m_filter(streamType > 2 ? 2 : (streamType < 0 ? 0 : streamType)) {}

CCSSDateFile::~CCSSDateFile() { Close(); }

// The directory supplies the sections, device, channel and day; serial is only compared with the
// result, and null or empty accepts whatever the directory names. After a mismatch there is no
// fetch object. The play position is not touched here; SeekTo sets it.
int CCSSDateFile::Open(const char* serial) {
    m_fetch.reset();
    m_sections.clear();
    std::vector<SCloudSection> secs;
    CNetDirectory* dir = CNetDirectory::Instance();
    if (dir) dir->InitSectList(secs, m_serial, m_channel, m_day);
    // Play only what was asked for, never whatever the directory last named.
    if (serial && *serial && m_serial != serial) {
        m_serial.clear();
        return -1;
    }
    for (auto& s : secs) {
        Section x;
        x.info = s;
        m_sections.push_back(x);
    }
    m_fetch = std::make_unique<CCSSFileObj>();
    m_cur = 0;
    m_cursor = 0;
    return 0;
}

void CCSSDateFile::Close() {
    m_fetch.reset();
    m_sections.clear();
}

// A type above 2 is refused and the old filter kept, whereas the constructor lowers it to 2.
// Negative types become 0 in both.
int CCSSDateFile::SetStreamType(int type) {
    if (type > 2) return -99999;
    m_filter = type < 0 ? 0 : type;
    return 0;
}

int CCSSDateFile::CssCommand(const char* cmd, const std::string& param, std::string& reply) {
    SZString code = IZQAccount::Instance()->GetAuthCode(m_serial.c_str(), AUTH_CSS, 0);
    if (code.Empty()) {
        XLOG_TRACE("CCSSDateFile::Open[Get AuthCode Error][%s]\n", m_serial.c_str());
        return -1;
    }
    if (AS_CssAPICommand(m_serial.c_str(), code.c_str(), cmd, param.c_str(), reply) != 0) {
        XLOG_TRACE("CCSSDateFile::Open[AS_CssAPICommand Error][%s]\n", m_serial.c_str());
        return -1;
    }
    return 0;
}

// Asks only while host, port or bucket is unknown. A result of 0 means the command was answered;
// members missing from the reply leave their fields empty or 0, and the next call then asks again.
int CCSSDateFile::GetLocation() {
    if (!m_host.empty() && m_port && !m_bucket.empty()) return 0;
    std::string reply;
    if (CssCommand("css_sig_location", "{}", reply) != 0) return -1;
    cJSON* doc = cJSON_Parse(reply.c_str());
    cJSON* sig = cJSON_GetObjectItemCaseSensitive(doc, "sig");
    m_host = XBASIC::CXJson::GetStr(sig, "host", "").c_str();
    m_port = XBASIC::CXJson::GetInt(sig, "port", 0);
    m_bucket = XBASIC::CXJson::GetStr(sig, "bucket", "").c_str();
    cJSON_Delete(doc);
    return 0;
}

// Needs two round trips: a signature for the section's index object, then the index itself, a JSON
// array of object names. State 2 marks a listed section and 1 a failed download of the index. A
// failed signature leaves the state as it was, so the section is not marked as failed.
int CCSSDateFile::ListSection(Section& s) {
    std::string stream = CssStreamName(m_channel, s.info.stream, s.info.kind);
    const char* mark = CssMark(s.info.kind);
    std::string key = CssIndexKey(stream.c_str(), mark, m_day.c_str(), s.info.id);
    if (s.low == 0 && s.high == 0) s.low = s.high = CssTimeToSeconds(s.info.begin);
    if (m_host.empty()) GetLocation();
    // Taken once and used for both the signature and the download, because the signature is
    // requested for this very date text.
    std::string date = CssDateText();
    cJSON* p = cJSON_CreateObject();
    cJSON_AddStringToObject(p, "verb", "GET");
    cJSON_AddStringToObject(p, "bucket", m_bucket.c_str());
    cJSON* arr = cJSON_AddArrayToObject(p, "sig");
    cJSON* o = cJSON_CreateObject();
    cJSON_AddStringToObject(o, "md5", "");
    cJSON_AddStringToObject(o, "contenttype", "");
    cJSON_AddStringToObject(o, "date", date.c_str());
    cJSON_AddStringToObject(o, "xkss", "");
    cJSON_AddStringToObject(o, "objectkey", key.c_str());
    cJSON_AddStringToObject(o, "subresource", "");
    cJSON_AddItemToArray(arr, o);
    char* t = cJSON_PrintUnformatted(p);
    std::string param = t;
    cJSON_free(t);
    cJSON_Delete(p);
    std::string reply;
    if (CssCommand("css_sig_common", param, reply) != 0) {
        XLOG_TRACE("Exit:CssAPICommand error!\n");
        return -1;
    }
    cJSON* doc = cJSON_Parse(reply.c_str());
    std::string auth = XBASIC::CXJson::ToStr(cJSON_GetArrayItem(cJSON_GetObjectItem(doc, "sig"), 0), "").c_str();
    cJSON_Delete(doc);
    std::string text;
    if (AS_KssGetObjectText(m_host.c_str(), m_port, (m_serial + key).c_str(), m_bucket.c_str(), auth.c_str(),
                            date.c_str(), text) != 0) {
        XLOG_TRACE("EMEDIA_LIST_SUB\n");
        s.state = 1;
        // Extends the failed range past the section's end, for example to 36001 for an end at
        // second 36000, so ReadNext passes over it until SeekTo resets it.
        s.high = CssTimeToSeconds(s.info.end) + 1;
        return -1;
    }
    s.objs.clear();
    cJSON* list = cJSON_Parse(text.c_str());
    for (cJSON* it = cJSON_IsArray(list) ? list->child : nullptr; it; it = it->next) {
        SCSSObjectInfo obj;
        obj.name = XBASIC::CXJson::ToStr(it, "").c_str();
        s.objs.push_back(obj);
    }
    cJSON_Delete(list);
    s.state = 2;
    return 0;
}

int CCSSDateFile::StartFetch(Section& s, SCSSObjectInfo& o) {
    int64_t now = NowSec();
    // A signature is reused while it is at most 12 seconds old; at 13 a new one is requested. The
    // age counts from before the request, so time spent waiting for the answer is included.
    if (o.auth.empty() || now - o.signedAt > 12) {
        o.signedAt = now;
        std::string stream = CssStreamName(m_channel, s.info.stream, s.info.kind);
        cJSON* p = cJSON_CreateObject();
        cJSON* st = cJSON_AddObjectToObject(p, "stream");
        cJSON_AddStringToObject(st, "name", stream.c_str());
        cJSON_AddStringToObject(st, "mark", CssMark(s.info.kind));
        cJSON_AddStringToObject(p, "date", m_day.c_str());
        cJSON_AddStringToObject(p, "seg", s.info.id);
        cJSON* objs = cJSON_AddArrayToObject(p, "objs");
        cJSON_AddItemToArray(objs, cJSON_CreateString(o.name.c_str()));
        char* t = cJSON_PrintUnformatted(p);
        std::string param = t;
        cJSON_free(t);
        cJSON_Delete(p);
        for (int i = 0; i < 3; i++) {
            std::string reply;
            if (CssCommand("css_sig_get", param, reply) != 0) continue;
            cJSON* doc = cJSON_Parse(reply.c_str());
            cJSON* sig = cJSON_GetObjectItemCaseSensitive(doc, "sig");
            o.date = XBASIC::CXJson::GetStr(sig, "time", "").c_str();
            if (m_host.empty()) GetLocation();
            o.host = m_host;
            o.port = m_port;
            o.bucket = m_bucket;
            cJSON* arr = cJSON_GetObjectItemCaseSensitive(sig, "objs");
            if (cJSON_GetArraySize(arr) == 1) o.auth = XBASIC::CXJson::GetStr(arr->child, "auth", "").c_str();
            cJSON_Delete(doc);
            break;
        }
    }
    SCSSFetchRequest req;
    req.serial = m_serial;
    req.channel = m_channel;
    req.day = m_day;
    // The request carries a copy of the object's data, so the worker never reaches into
    // m_sections, which this class may change meanwhile.
    req.obj = o;
    req.segId = s.info.id;
    req.kind = s.info.kind;
    req.stream = s.info.stream;
    return m_fetch->Start(req);
}

// Picks the next object of the current section by the start time in its name. With the position at
// 100 and objects starting at 90, 100 and 110, it skips 90, fetches 100 and moves the position to
// 101, so the next call takes 110. An object that began before the position is skipped even if it
// runs past it.
int CCSSDateFile::StartNext() {
    if (m_sections.empty() || m_cur >= m_sections.size()) return -1;
    Section& s = m_sections[m_cur];
    if (!Passes(s) || CssTimeToSeconds(s.info.end) < m_position || s.objs.empty()) return -1;
    while (m_cursor < s.objs.size()) {
        SCSSObjectInfo& o = s.objs[m_cursor++];
        int start = CssTimeToSeconds(o.name.c_str());
        if (start < m_position) continue;
        m_position = start + 1;
        StartFetch(s, o);
        return 0;
    }
    return -1;
}

// Moves through the sections until one yields an object, listing each when needed, and returns -1
// after the last.
int CCSSDateFile::ReadNext() {
    for (; m_cur < m_sections.size(); m_cur++) {
        Section& s = m_sections[m_cur];
        if (!Passes(s) || CssTimeToSeconds(s.info.end) < m_position) continue;
        if (s.state == 0 && s.low == 0 && s.high == 0) s.low = s.high = std::max(CssTimeToSeconds(s.info.begin), m_position);
        if (s.state == 1 && m_position >= s.low && m_position <= s.high) continue;
        m_cursor = 0;
        bool outside = m_position < s.low || m_position > s.high;
        // Read advances the position through StartNext without raising high, so after several
        // objects the position lies beyond it. The section is then listed once more before moving
        // on, which finds objects added since. Resetting m_cursor does no harm, as StartNext skips
        // whatever starts before the position.
        if (s.state != 2 || outside) {
            if (ListSection(s) != 0) continue;
            if (outside) s.low = s.high = m_position;
        }
        if (StartNext() == 0) {
            s.high = std::max(s.high, m_position);
            return 0;
        }
    }
    return -1;
}

// Returns 0 when a fetch was started at or after the given second, and -1 when nothing is left to
// play or Open has not succeeded.
int CCSSDateFile::SeekTo(int secondOfDay) {
    if (!m_fetch || m_sections.empty()) return -1;
    m_fetch->WaitIdle();
    // Listed sections keep their objects; every other one (a failed listing included, so a
    // seek into it tries again) is listed anew.
    for (Section& s : m_sections) {
        if (s.state == 2) continue;
        s.state = 0;
        s.objs.clear();
        s.low = s.high = 0;
    }
    m_position = secondOfDay;
    m_cur = 0;
    m_cursor = 0;
    // A fresh fetch object, so nothing of the old position is read.
    m_fetch.reset();
    m_fetch = std::make_unique<CCSSFileObj>();
    return ReadNext();
}

// A result of 0 means call again later, since a newly started fetch has no bytes yet. Any negative
// result of the fetch, end of data and download error alike, leads to the next object, so a failed
// one is skipped. StartNext tries the current section first; ReadNext then lists again or moves
// on.
int CCSSDateFile::Read(char* buf, int size) {
    if (!m_fetch) return -1;
    int n = m_fetch->Read(buf, size);
    if (n >= 0) return n;
    if (m_sections.empty()) return -1;
    if (m_host.empty() && GetLocation() != 0) return -1;
    if (StartNext() == 0) return 0;
    return ReadNext() == 0 ? 0 : -1;
}
