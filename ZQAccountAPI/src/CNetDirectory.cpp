/*
 * Answers requests for the recording days and time sections of a device's cloud storage, through
 * one shared message object that is created on demand. Day requests are queried in the message
 * handler itself, while a section request starts four worker queries, one per stream and kind,
 * whose results come back as messages and are merged by begin time. A generation number carried by
 * each section query lets the results of an abandoned request be dropped. The merged list serves
 * repeated requests as a cache and can be copied out by other code; m_lock guards it.
 */
#include "ZQAccountAPI/CNetDirectory.h"

#include <cjson/cJSON.h>

#include <cstring>
#include <ctime>
#include <set>
#include <thread>

#include "ZQAccountAPI/CssRequests.h"
#include "ZQAccountAPI/IZQAccount.h"
#include "base/CXJson.h"
#include "base/OSUtil.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XLog.h"
#include "base/XValues.h"
#include "base/XWorkers.h"

namespace {
std::mutex g_instanceLock;
CNetDirectory* g_dir = nullptr;
int g_handle = -1;
// Counts section queries from before their worker starts until after its result is posted, so 0
// means none is under way.
std::atomic<int> g_queries{0};

int64_t NowSec() { return (int64_t)(XBASIC::NowMs() / 1000); }

int64_t LocalMidnight(int64_t t) {
    time_t tt = (time_t)t;
    struct tm l;
    localtime_r(&tt, &l);
    l.tm_hour = l.tm_min = l.tm_sec = 0;
    // -1 lets mktime work out whether summer time held at midnight, which can differ from the time
    // t itself.
    l.tm_isdst = -1;
    return (int64_t)mktime(&l);
}

std::string DayText(int64_t t) {
    time_t tt = (time_t)t;
    struct tm l;
    localtime_r(&tt, &l);
    char b[48];  // room for any int in every field
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", l.tm_year + 1900, l.tm_mon + 1, l.tm_mday);
    return b;
}

std::string SegParam(const std::string& name, const char* mark, const std::string& day) {
    cJSON* p = cJSON_CreateObject();
    // The stream object belongs to p once added, so the one cJSON_Delete below frees both. The
    // result has the form {"stream":{"name":"...","mark":"..."},"date":"..."}, with date left out
    // when day is empty.
    cJSON* s = cJSON_AddObjectToObject(p, "stream");
    cJSON_AddStringToObject(s, "name", name.c_str());
    cJSON_AddStringToObject(s, "mark", mark);
    if (!day.empty()) cJSON_AddStringToObject(p, "date", day.c_str());
    char* t = cJSON_PrintUnformatted(p);
    std::string out = t;
    cJSON_free(t);
    cJSON_Delete(p);
    return out;
}

void Answer(int hUser, int id, int param1, int param2, const void* data, int len, int seq) {
    XData* d = data && len > 0 ? new XData(data, len, 1) : nullptr;
    auto a = MakeRef<XMSG>(id, param1, param2, 0, d ? d->data : nullptr, "", d, seq, hUser);
    a->sender = g_handle;
    XBASIC::SendToUI(hUser, a.Get());
}
}  // namespace

CNetDirectory::CNetDirectory() : XBASIC::CMSGObject(XBASIC::GetRunDriver()) {}
CNetDirectory::~CNetDirectory() { XLOG_TRACE("CNetDirectory::~CNetDirectory \n"); }

CNetDirectory* CNetDirectory::Instance() {
    std::lock_guard<std::mutex> g(g_instanceLock);
    // An object destroyed elsewhere leaves g_dir dangling, so the handle is checked too and a new
    // object takes its place.
    if (!g_dir || !XBASIC::IsValidHandle(g_handle)) {
        if (!XBASIC::IsInited()) return nullptr;
        g_dir = new CNetDirectory();
        g_handle = g_dir->GetHandle();
    }
    return g_dir;
}

int CNetDirectory::Handle() {
    // Called before the lock is taken, because Instance locks the same non-recursive mutex.
    Instance();
    std::lock_guard<std::mutex> g(g_instanceLock);
    return g_dir ? g_handle : -1;
}

void CNetDirectory::ReleaseInstance() {
    int h;
    {
        std::lock_guard<std::mutex> g(g_instanceLock);
        h = g_handle;
        g_dir = nullptr;
        g_handle = -1;
    }
    // Destroyed outside the lock and after the globals are reset, so a caller of Instance
    // meanwhile does not get the dying object.
    if (h > 0 && XBASIC::IsValidHandle(h)) XBASIC::DestroyObject(h);
}

int CNetDirectory::RunningQueries() { return g_queries.load(); }

// A changed serial drops the cached streams and code, and the raised generation makes pending
// section results stale. An empty code is not remembered as a failure: the next call asks for it
// again.
int CNetDirectory::SetUUID(const char* serial) {
    if (m_serial != serial) {
        m_streams.clear();
        m_serial = serial;
        m_code.clear();
        m_gen++;
    }
    if (m_code.empty()) {
        m_code = ZQAccountAPI::IZQAccount::Instance()->GetAuthCode(serial, ZQAccountAPI::AUTH_CSS, 0).c_str();
        if (m_code.empty()) {
            XLOG_TRACE("CNetDirectory: no cloud-storage code for the device\n");
            return ECD_NO_CSS_CODE;
        }
    }
    return 0;
}

int CNetDirectory::ListStreams() {
    std::string reply;
    int r = ZQAccountAPI::AS_CssAPICommand(m_serial.c_str(), m_code.c_str(), "css_list_stream", "{}", reply);
    cJSON* doc = cJSON_Parse(reply.c_str());
    cJSON* arr = cJSON_GetObjectItemCaseSensitive(doc, "streams");
    for (cJSON* it = cJSON_IsArray(arr) ? arr->child : nullptr; it; it = it->next) {
        Stream s;
        s.name = XBASIC::CXJson::GetStr(it, "name", "").c_str();
        s.mark = XBASIC::CXJson::GetStr(it, "mark", "").c_str();
        cJSON* dates = cJSON_GetObjectItemCaseSensitive(it, "dates");
        int n = cJSON_IsArray(dates) ? cJSON_GetArraySize(dates) : 0;
        // A list of more than 127 dates is skipped whole, not cut: 130 dates leave s.dates empty.
        if (n >= 1 && n <= 127)
            for (cJSON* d = dates->child; d; d = d->next) s.dates.push_back(XBASIC::CXJson::ToStr(d, "").c_str());
        m_streams.push_back(s);
    }
    cJSON_Delete(doc);
    return r;
}

int CNetDirectory::OnMsg(XMSG* msg) {
    switch (msg->id) {
    case EMSG_CD_Media_Dates: OnDates(msg); return 0;
    case EMSG_CD_Media_TimeSect: OnTimeSect(msg); return 0;
    case EMSG_CD_SECT_RESULT: OnSectResult(msg); return 0;
    default: return XBASIC::CMSGObject::OnMsg(msg);
    }
}

void CNetDirectory::OnDates(XMSG* msg) {
    const int channel = msg->param1;
    int r = SetUUID(msg->str);
    // The stream list is kept for the serial once it is not empty; only the dates of matching
    // streams are asked for again below.
    if (r == 0 && m_streams.empty()) r = ListStreams();
    XLOG_TRACE("EMSG_CD_Media_Dates:%d,ret=%d\n", (int)m_streams.size(), r);
    if (r != 0 || m_streams.empty()) {
        Answer(msg->hUser, msg->id, r, 0, nullptr, 0, msg->seq);
        return;
    }
    SCloudMediaDates rec;
    std::memset(&rec, 0, sizeof rec);
    OS::StrSafeCopy(rec.serial, msg->str, sizeof rec.serial);
    rec.channel = channel;
    std::set<std::string> listed;
    for (Stream& s : m_streams) {
        bool matched = false;
        for (int stream = 0; stream < 2; stream++) {
            for (int kind = 0; kind < 2; kind++) {
                std::string name = ZQAccountAPI::CssStreamName(channel, stream, kind);
                XLOG_TRACE("EMSG_CD_Media_Dates:[szName:%s,_szName:%s][type:%s]\n", name.c_str(), s.name.c_str(),
                           s.mark.c_str());
                if (!OS::StrStrNoCase(s.name.c_str(), name.c_str(), 64)) continue;
                matched = true;
                rec.stream = stream;
                std::string reply;
                // When this query fails, the dates the stream already had stay and are reported.
                if (ZQAccountAPI::AS_CssAPICommand(m_serial.c_str(), m_code.c_str(), "css_list_date",
                                                   SegParam(name, s.mark.c_str(), "").c_str(), reply) == 0) {
                    cJSON* doc = cJSON_Parse(reply.c_str());
                    cJSON* dates = cJSON_GetObjectItemCaseSensitive(doc, "dates");
                    s.dates.clear();
                    for (cJSON* d = cJSON_IsArray(dates) ? dates->child : nullptr; d && s.dates.size() < 128; d = d->next)
                        s.dates.push_back(XBASIC::CXJson::ToStr(d, "").c_str());
                    cJSON_Delete(doc);
                }
            }
        }
        // Only the requested channel's days, each day once per kind of recording.
        if (!matched) continue;
        int mark = (!s.mark.empty() && (s.mark[0] == 'm' || s.mark[0] == 'M')) ? 1 : 0;
        for (const std::string& d : s.dates) {
            if (rec.count >= 128) break;
            // The key joins day and mark, so 2024-05-01|0 and 2024-05-01|1 are both listed, while
            // a second 2024-05-01|1 is skipped.
            if (!listed.insert(d + "|" + std::to_string(mark)).second) continue;
            OS::StrSafeCopy(rec.days[rec.count].day, d.c_str(), sizeof rec.days[0].day);
            rec.days[rec.count].mark = mark;
            rec.count++;
        }
    }
    Answer(msg->hUser, msg->id, (int)sizeof rec, rec.count, &rec, (int)sizeof rec, msg->seq);
}

// Each stream has two queries, one per kind, so a stream is done at a count of 2; type 2 needs
// both streams.
bool CNetDirectory::Complete() const {
    switch (m_reqType) {
    case 0: return m_doneMain >= 2;
    case 1: return m_doneSub >= 2;
    default: return m_doneMain >= 2 && m_doneSub >= 2;
    }
}

std::vector<SCloudSection> CNetDirectory::ParseSegments(const char* reply, int kind, int stream) {
    std::vector<SCloudSection> out;
    cJSON* doc = cJSON_Parse(reply ? reply : "");
    cJSON* segs = cJSON_GetObjectItemCaseSensitive(doc, "segs");
    for (cJSON* it = cJSON_IsArray(segs) ? segs->child : nullptr; it; it = it->next) {
        SCloudSection s;
        std::memset(&s, 0, sizeof s);
        OS::StrSafeCopy(s.id, XBASIC::CXJson::GetStr(it, "id", "").c_str(), sizeof s.id);
        cJSON* t = cJSON_GetObjectItemCaseSensitive(it, "time");
        OS::StrSafeCopy(s.begin, XBASIC::CXJson::GetStr(t, "begin", "").c_str(), sizeof s.begin);
        OS::StrSafeCopy(s.end, XBASIC::CXJson::GetStr(t, "end", "").c_str(), sizeof s.end);
        s.kind = kind;
        s.stream = stream;
        out.push_back(s);
    }
    cJSON_Delete(doc);
    return out;
}

void CNetDirectory::OnTimeSect(XMSG* msg) {
    const int channel = msg->param1;
    const int type = msg->param2 > 2 ? 2 : (msg->param2 < 0 ? 0 : msg->param2);
    const int64_t day = msg->param3;
    const int64_t now = NowSec();
    // A request for the same serial, channel and day within 600 seconds can be served from the
    // cache, even with another type: all four queries run whatever the type, so after a type 0
    // request type 1 is ready once m_doneSub reaches 2.
    if (m_reqSerial == msg->str && m_reqChannel == channel && m_reqDay == day && now - m_reqTime < 600) {
        int savedType = m_reqType;
        // Complete reads m_reqType, so the new type is put in just for the test and the saved one
        // restored in case the cache falls short.
        m_reqType = type;
        bool complete = Complete();
        m_reqType = savedType;
        if (complete) {
            m_reqType = type;
            SendTimeSections(msg->hUser, msg->seq);
            return;
        }
    }
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_sections.clear();
    }
    // Results still on their way for the previous request now carry an old generation and will be
    // ignored.
    m_gen++;
    int r = SetUUID(msg->str);
    if (r != 0) {
        Answer(msg->hUser, msg->id, r, 0, nullptr, 0, msg->seq);
        return;
    }
    m_reqSerial = msg->str;
    m_reqChannel = channel;
    m_reqDay = day;
    m_reqType = type;
    m_reqTime = now;
    m_doneMain = m_doneSub = 0;
    m_answered = false;
    // Day 0 is today; its sections are reported from today's midnight like any other day.
    m_base = LocalMidnight(day ? day : now);
    m_dayText = DayText(day ? day : now);
    const int gen = m_gen.load();
    const int first = type == 1 ? 1 : 0;
    for (int i = 0; i < 2; i++) {
        // The wanted stream is started first: type 1 gives the order 1, 0, the other types 0, 1.
        int stream = i == 0 ? first : 1 - first;
        for (int kind = 0; kind < 2; kind++) {
            // The lambda captures these copies, so the worker does not read members that a later
            // request may change.
            std::string serial = m_serial, code = m_code, dayText = m_dayText;
            std::string param = SegParam(ZQAccountAPI::CssStreamName(channel, stream, kind), ZQAccountAPI::CssMark(kind),
                                         dayText);
            int hUser = msg->hUser, seq = msg->seq, dir = GetHandle();
            g_queries++;
            XBASIC::StartWorker([=] {
                std::string reply;
                ZQAccountAPI::AS_CssAPICommand(serial.c_str(), code.c_str(), "css_list_seg", param.c_str(), reply);
                std::vector<SCloudSection> secs = ParseSegments(reply.c_str(), kind, stream);
                // Posted even when the query failed or found nothing: an empty list still has to
                // count, or the request would never complete.
                XData* d = new XData(secs.data(), (int)(secs.size() * sizeof(SCloudSection)), 1);
                XBASIC::PostNew(dir, EMSG_CD_SECT_RESULT, gen, (int)day, stream, nullptr, d, seq, hUser, -1, d->data);
                g_queries--;
            });
        }
    }
}

void CNetDirectory::OnSectResult(XMSG* msg) {
    if (msg->param1 != m_gen.load()) return;  // an abandoned request's result
    (msg->param3 == 0 ? m_doneMain : m_doneSub)++;
    XData* d = dynamic_cast<XData*>(msg->pObject);
    {
        std::lock_guard<std::mutex> g(m_lock);
        int n = d ? d->len / (int)sizeof(SCloudSection) : 0;
        for (int i = 0; i < n; i++) {
            SCloudSection s;
            std::memcpy(&s, d->data + i * sizeof(SCloudSection), sizeof s);
            int b = ZQAccountAPI::CssTimeToSeconds(s.begin);
            auto pos = m_sections.begin();
            while (pos != m_sections.end() && ZQAccountAPI::CssTimeToSeconds(pos->begin) < b) ++pos;
            // Inserting before the first begin that is not smaller keeps the list sorted: 200 goes
            // between 100 and 300, and ahead of an existing 200.
            m_sections.insert(pos, s);
        }
    }
    // The answer goes out as soon as the wanted type is complete; results that come later only
    // fill the cache.
    if (!m_answered && Complete()) {
        m_answered = true;
        SendTimeSections(msg->hUser, msg->seq);
    }
}

void CNetDirectory::SendTimeSections(int hUser, int seq) {
    std::vector<SCloudTimeSect> out;
    {
        std::lock_guard<std::mutex> g(m_lock);
        for (const SCloudSection& s : m_sections) {
            if (m_reqType != 2 && s.stream != m_reqType) continue;
            SCloudTimeSect t;
            // Section times count from midnight: if s.begin converts to 3630 seconds, t.begin is
            // m_base + 3630.
            t.begin = (int32_t)(m_base + ZQAccountAPI::CssTimeToSeconds(s.begin));
            t.end = (int32_t)(m_base + ZQAccountAPI::CssTimeToSeconds(s.end));
            t.kind = s.kind;
            t.stream = s.stream;
            out.push_back(t);
            XLOG_TRACE("MediaTimeSect_T:%s-%s,%d\n", s.begin, s.end, s.kind);
        }
    }
    Answer(hUser, EMSG_CD_Media_TimeSect, 0, (int)out.size(), out.data(), (int)(out.size() * sizeof(SCloudTimeSect)),
           seq);
}

// Hands out copies taken under the lock, so the caller can go on using them while a new request
// clears the list.
int CNetDirectory::InitSectList(std::vector<SCloudSection>& out, std::string& serial, int& channel, std::string& day) {
    std::lock_guard<std::mutex> g(m_lock);
    out = m_sections;
    serial = m_reqSerial;
    channel = m_reqChannel;
    day = m_dayText;
    for (auto& s : out) XLOG_TRACE("InitSectList:[%s<----->%s]\n", s.begin, s.end);
    return 0;
}
