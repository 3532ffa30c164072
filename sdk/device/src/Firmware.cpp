/*
 * Decides whether a firmware a reply offers is newer than the running build, and fills the upgrade
 * blocks and the version request. CheckVersionList and CheckVersionRep copy an offer into a record
 * only when its date is later than the build time. LocalBlock and CloudBlock turn such records
 * into blocks, while DownloadedBlock needs just a path; the mode field (0 downloaded, 1 local, 2
 * cloud) tells them apart. Nothing is kept between calls.
 */
#include "device/Firmware.h"
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cjson/cJSON.h>
#include "base/CXJson.h"
#include "base/OSUtil.h"
#include "device/CDataCenter.h"
#include "device/DevIdUtil.h"
#include "device/ReplyRule.h"
#include "devvalue/Times.h"

namespace Firmware {

namespace {

// Parses a device answer that may lack its NUL or carry bytes after it.
cJSON* ParseBody(const char* body, size_t len) {
    // Null means no body or no JSON; otherwise the caller owns the tree and must delete it.
    if (!body || len == 0) return nullptr;
    std::string text(body, strnlen(body, len));
    return cJSON_Parse(text.c_str());
}

// Never returns null: a missing or non-string member reads as "". The pointer belongs to the tree,
// so it must be copied before cJSON_Delete.
const char* Text(const cJSON* o, const char* name) {
    const cJSON* v = o ? cJSON_GetObjectItemCaseSensitive(o, name) : nullptr;
    return v && cJSON_IsString(v) && v->valuestring ? v->valuestring : "";
}

// A firmware record's date, "%04d-%02d-%02d", a day the calendar has.
bool ReadDate(const char* date, int* y, int* m, int* d) {
    // The outputs are written only after the whole date has passed, so they stay unset on failure.
    int v[3] = {};
    if (devvalue::Scan(date, "%04d-%02d-%02d", v, 3) != 3 || !devvalue::OnCalendar(devvalue::DateTime{v[0], v[1], v[2], 0, 0, 0}))
        return false;
    *y = v[0], *m = v[1], *d = v[2];
    return true;
}

void Copy(char* dst, size_t size, const char* src) {
    // Fixed fields are NUL-padded; a text that fills the field keeps no NUL, as the device reads it.
    std::memset(dst, 0, size);
    // A longer text is cut: "abcdef" in a field of 4 bytes becomes "abcd".
    if (src) std::memcpy(dst, src, strnlen(src, size));
}

} // namespace

// Looks at the first list entry only. Returns 1 with out filled when that entry is newer than
// buildTime, else 0 with out untouched.
int CheckVersionList(const char* body, size_t len, const char* buildTime, SLocalUpgradeFile* out) {
    cJSON* root = ParseBody(body, len);
    if (!root) return 0;
    int result = 0;
    const cJSON* list = cJSON_GetObjectItemCaseSensitive(root, "OPVersionList");
    const cJSON* item = cJSON_IsArray(list) ? cJSON_GetArrayItem(list, 0) : nullptr;
    if (cJSON_IsObject(item)) {
        const time_t date = BuildTimeToTime(Text(item, "VersionDate"));
        // An equal date is no update. An unreadable buildTime counts as 0, so an offer with a
        // readable date after 1970 then passes.
        if (date > 0 && date > BuildTimeToTime(buildTime)) {
            std::memset(out, 0, sizeof(*out));
            OS::StrSafeCopy(out->VersionName, Text(item, "VersionName"), sizeof(out->VersionName));
            OS::StrSafeCopy(out->VersionDate, Text(item, "VersionDate"), sizeof(out->VersionDate));
            const cJSON* l = cJSON_GetObjectItemCaseSensitive(item, "Length");
            long long length = 0;
            // A missing or out-of-range length becomes 0 and does not reject the entry.
            out->Length = ReplyRule::NumberHolds(l, ReplyRule::kSdk, 0, INT32_MAX, &length) ? (int32_t)length : 0;
            result = 1;
        }
    }
    cJSON_Delete(root);
    return result;
}

// Same contract as CheckVersionList, but the reply holds a single object, which must have both a
// date and a file name. A missing DevID is accepted and stays empty. The optional repText receives
// the object printed as JSON, and is left alone when the result is 0.
int CheckVersionRep(const char* body, size_t len, const char* baseBuildTime, const char* serial,
                    SCloudUpgradeInfo* out, std::string* repText) {
    cJSON* root = ParseBody(body, len);
    if (!root) return 0;
    int result = 0;
    const cJSON* rep = cJSON_GetObjectItemCaseSensitive(root, "OPVersionRep");
    // These two point into the tree, so they are used only before root is deleted.
    const char* date = Text(rep, "Date");
    const char* file = Text(rep, "FileName");
    if (cJSON_IsObject(rep) && *date && *file) {
        const time_t t = BuildTimeToTime(date);
        if (t > 0 && t > BuildTimeToTime(baseBuildTime)) {
            std::memset(out, 0, sizeof(*out));
            OS::StrSafeCopy(out->SerialNo, serial ? serial : "", sizeof(out->SerialNo));
            OS::StrSafeCopy(out->DevID, Text(rep, "DevID"), sizeof(out->DevID));
            OS::StrSafeCopy(out->FileName, file, sizeof(out->FileName));
            OS::StrSafeCopy(out->Date, date, sizeof(out->Date));
            out->Flag = 1;
            if (repText) {
                char* p = cJSON_Print(rep);
                *repText = p ? p : "";
                free(p);
            }
            result = 1;
        }
    }
    cJSON_Delete(root);
    return result;
}

// Puts the given day on the local clock time of now: "2024-03-05" with now at 14:30:10 gives
// 2024-03-05 14:30:10. Returns 0 for a bad date.
time_t LocalFileDate(const char* date, time_t now) {
    int y, m, d;
    if (!ReadDate(date, &y, &m, &d)) return 0;
    struct tm t;
    localtime_r(&now, &t);
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    // The flag from localtime_r belongs to the day of now, which may lie on the other side of a
    // daylight-saving change; -1 lets mktime work it out for the new day.
    t.tm_isdst = -1;
    return mktime(&t);
}

// Unlike LocalFileDate, this gives midnight, independent of the current time.
time_t CloudDate(const char* date) {
    int y, m, d;
    if (!ReadDate(date, &y, &m, &d)) return 0;
    struct tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    // Midnight is read as standard time; on a day with one-hour daylight saving the result is
    // 01:00 on the local clock.
    t.tm_isdst = 0;
    return mktime(&t);
}

MNetSDK::SDevUpgradeBlock CloudBlock(const SCloudUpgradeInfo& rec, const char* subSerial) {
    MNetSDK::SDevUpgradeBlock b;
    std::memset(&b, 0, sizeof(b));
    b.mode = 2;
    // One byte longer than the field, so that a Date filled to its end still gets the NUL that
    // CloudDate needs.
    char text[sizeof(rec.Date) + 1];
    // The record's fields may lack a NUL, so each text is bounded by its field size before Copy
    // measures it against the block's own field.
    Copy(b.fileName, sizeof(b.fileName), std::string(rec.FileName, strnlen(rec.FileName, sizeof(rec.FileName))).c_str());
    std::memcpy(text, rec.Date, sizeof(rec.Date));
    text[sizeof(rec.Date)] = 0;
    b.buildDate = CloudDate(text);
    Copy(b.serialNo, sizeof(b.serialNo), std::string(rec.SerialNo, strnlen(rec.SerialNo, sizeof(rec.SerialNo))).c_str());
    Copy(b.devId, sizeof(b.devId), std::string(rec.DevID, strnlen(rec.DevID, sizeof(rec.DevID))).c_str());
    b.manual = rec.Flag;
    if (subSerial) Copy(b.subSN, sizeof(b.subSN), subSerial);
    return b;
}

// Fills only the name, date and length; the serial and device id fields stay zero from the memset.
MNetSDK::SDevUpgradeBlock LocalBlock(const SLocalUpgradeFile& rec, time_t now) {
    MNetSDK::SDevUpgradeBlock b;
    std::memset(&b, 0, sizeof(b));
    b.mode = 1;
    Copy(b.fileName, sizeof(b.fileName),
         std::string(rec.VersionName, strnlen(rec.VersionName, sizeof(rec.VersionName))).c_str());
    const std::string date(rec.VersionDate, strnlen(rec.VersionDate, sizeof(rec.VersionDate)));
    b.buildDate = LocalFileDate(date.c_str(), now);
    b.fileLength = rec.Length;
    return b;
}

MNetSDK::SDevUpgradeBlock DownloadedBlock(const char* path, const char* subSerial) {
    MNetSDK::SDevUpgradeBlock b;
    std::memset(&b, 0, sizeof(b));
    b.mode = 0;
    // A null path leaves the name all zero, since Copy clears the field first and then skips null.
    Copy(b.fileName, sizeof(b.fileName), path);
    if (subSerial && *subSerial) Copy(b.subSN, sizeof(b.subSN), subSerial);
    return b;
}

std::string BuildVersionReqBody(const SVersionReq& r) {
    char devId[64];
    VersionToDevID(r.version.c_str(), devId);
    char cur[32];
    // The build time is parsed and printed again, so the request carries it in FormatDate's form;
    // an unreadable one arrives there as 0.
    FormatDate(BuildTimeToTime(r.buildTime.c_str()), cur, nullptr);
    cJSON* root = cJSON_CreateObject();
    cJSON_AddStringToObject(root, "Name", "OPVersionReq");
    cJSON* req = cJSON_AddObjectToObject(root, "OPVersionReq");
    cJSON_AddNumberToObject(req, "Expect", 0);
    cJSON_AddStringToObject(req, "Language", r.language.c_str());
    cJSON_AddNumberToObject(req, "Manual", 1);
    cJSON_AddStringToObject(req, "UUID", r.serial.c_str());
    cJSON_AddStringToObject(req, "DevID", devId);
    cJSON_AddStringToObject(req, "CurVersion", cur);
    cJSON_AddNumberToObject(req, "DevType", r.devType);
    // SubSN belongs beside "Name" at the top level, not inside OPVersionReq, and is left out
    // altogether when empty.
    if (!r.subSerial.empty()) cJSON_AddStringToObject(root, "SubSN", r.subSerial.c_str());
    char* t = cJSON_PrintUnformatted(root);
    std::string body = t ? t : "";
    free(t);
    cJSON_Delete(root);
    return body;
}

} // namespace Firmware
