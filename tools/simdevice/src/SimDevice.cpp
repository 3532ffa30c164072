/*
 * Simulates a networked camera: one thread polls non-blocking sockets, cuts their input into
 * packets and answers from a configuration kept as JSON texts, recordings built in memory and one
 * encoded clip. A packet runs from ReadConn through Handle to its handler, and the answer goes
 * back through Reply and Send into the link's queue, which Flush empties. Live, talk and paced
 * playback streams run on timers, while downloads and unpaced playbacks are pushed by
 * PumpRecordings as their links drain. Other threads reach this state through the fields guarded
 * by mu, or by posting a task that the loop runs. Start has to build the clip, key, configuration
 * and recordings before the loop thread begins, and Behaviour switches, read afresh by the
 * handlers, decide how answers are delayed, spoiled or withheld.
 */
#include "simdevice/SimDevice.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <iconv.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "Crypto.h"
#include "Media.h"
#include "Wire.h"
#include "XsDeadline.h"

namespace simdevice {

namespace {
// A channel's video analysis as a device ships it: off, one tripwire, a square perimeter, one
// region per object rule.
const char* const kDefaultAnalyze =
    "{\"Enable\":false,\"EventHandler\":{\"RecordEnable\":false,\"RecordLatch\":30},\"ModuleType\":0,"
    "\"RuleConfig\":{\"AVDRule\":{\"ChangeEnable\":0,\"ClarityEnable\":0,\"FreezeEnable\":0,"
    "\"InterfereEnable\":0,\"Level\":3,\"NosignalEnable\":0},"
    "\"OSCRule\":{\"AbandumEnable\":0,\"AbandumRule\":{\"SpclRgs\":[{\"OscRg\":{\"PointNu\":4,\"Points\":["
    "{\"x\":2048,\"y\":2048},{\"x\":6144,\"y\":2048},{\"x\":6144,\"y\":6144},{\"x\":2048,\"y\":6144}],"
    "\"Valid\":1},\"Valid\":1}]},\"Level\":2,\"NoParkingEnable\":0,\"NoParkingRule\":{\"SpclRgs\":[{"
    "\"OscRg\":{\"PointNu\":0,\"Points\":[],\"Valid\":0},\"Valid\":0}]},\"ShowRule\":1,\"ShowTrace\":0,"
    "\"ShowTrack\":1,\"StolenEnable\":0,\"StolenRule\":{\"SpclRgs\":[{\"OscRg\":{\"PointNu\":4,\"Points\":["
    "{\"x\":2048,\"y\":2048},{\"x\":6144,\"y\":2048},{\"x\":6144,\"y\":6144},{\"x\":2048,\"y\":6144}],"
    "\"Valid\":1},\"Valid\":1}]}},"
    "\"PEARule\":{\"Level\":4,\"PerimeterEnable\":0,\"PerimeterRule\":{\"LimitPara\":{\"Boundary\":{"
    "\"PointNum\":4,\"Points\":[{\"x\":2048,\"y\":2048},{\"x\":6144,\"y\":2048},{\"x\":6144,\"y\":6144},"
    "{\"x\":2048,\"y\":6144}]},\"DirectionLimit\":0}},\"ShowRule\":1,\"ShowTrace\":1,\"ShowTrack\":1,"
    "\"TripWireEnable\":1,\"TripWireRule\":{\"TripWire\":[{\"IsDoubleDir\":0,\"Line\":{"
    "\"EndPt\":{\"x\":8194,\"y\":4097},\"StartPt\":{\"x\":0,\"y\":4097}},\"Valid\":1}]}}}}";
}  // namespace


using Clock = std::chrono::steady_clock;
using wire::Header;
using wire::JsonPtr;

namespace {

// Log drops the oldest packet once this many are held, so after a long run Received() no longer
// begins with the first packet that arrived.
constexpr size_t kMaxReceivedLog = 20000;
// PumpRecordings stops queuing on a link at this many unsent bytes. The limit is checked before a
// packet or playback unit is added, so the queue can pass it by that one addition.
constexpr size_t kDownloadWindow = 512 * 1024;
constexpr int kRetOk = 100;
constexpr int kRetBadPassword = 203;
constexpr int kRetNoUser = 205;
constexpr int kRetEncoding = 124;
constexpr int kRetNotLoggedIn = 104;  // unknown or missing session
constexpr int kRetNoConfig = 607;
constexpr int kRetRefusedChunk = 503;

// A link starts as Unknown. Login and EncryptInfo turn it into Command, and a successful Claim
// into one of the media roles. Handle takes nothing but those opening messages and talk data from
// a link that is not Command.
enum class Role { Unknown, Command, Live, Record, Talk };
enum Kind { kLive = 0, kPlayback = 1, kDownload = 2, kTalk = 3 };

// The empty text is not hex, so a missing login field is not taken for a ciphertext. The cast
// matters because isxdigit is undefined for a negative char.
bool IsHex(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Writes local time, and ParseTimeText reads the same form back as local time, so both ends of a
// query must be in the time zone of this process.
std::string TimeText(time_t t) {
  struct tm tm {};
  localtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// Returns 0 when the text does not hold all six numbers. Callers use that 0 as "no time given": a
// Locate without a time does nothing, and a by-time playback without an end plays its one
// recording to the end.
time_t ParseTimeText(const std::string& s) {
  struct tm tm {};
  if (std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                  &tm.tm_min, &tm.tm_sec) != 6)
    return 0;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  // Lets mktime work out whether summer time applies on that date. Left at 0, a summer date would
  // come out an hour off in zones that have it.
  tm.tm_isdst = -1;
  return mktime(&tm);
}

// Messages whose bodies are plain bytes. ReadConn does not convert their character set, and Log
// keeps their length without their content.
bool IsRawBody(uint16_t id) {
  return id == 1432 || id == 1522 || id == 1572 || id == 1576;
}

// ---- texts: UTF-8 and GB 18030 ------------------------------------------------
bool ValidUtf8(const std::string& s) {
  // Walks the text one character at a time and refuses stray continuation bytes, cut sequences and
  // wrong lead bytes. The empty text passes.
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte tells how many bytes follow: 110xxxxx one, 1110xxxx two, 11110xxx three. For
    // example 0xE9 shifted right by 4 is 14, so two more bytes must come.
    int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // Leads 0xC0 and 0xC1 could only spell characters that fit in one byte, so they are refused.
    // The last test catches a sequence cut by the end of the text: a three-byte lead at index 0 of
    // a two-byte text gives 2 >= 2 and fails, while a plain byte cannot fail it.
    if (more < 0 || (c >= 0x80 && c < 0xC2) || i + size_t(more) >= s.size() + (more == 0 ? 1 : 0)) return false;
    for (int k = 1; k <= more; ++k)
      if ((static_cast<unsigned char>(s[i + size_t(k)]) & 0xC0) != 0x80) return false;
    i += size_t(more) + 1;
  }
  return true;
}

// On false, *out may hold the part converted before the error, so use it only after true. The
// converter is closed on both ways out once it has been opened.
bool Iconv(const char* to, const char* from, const std::string& in, std::string* out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == (iconv_t)-1) return false;
  out->clear();
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  bool ok = true;
  while (left > 0) {
    char buf[512];
    char* dst = buf;
    size_t room = sizeof buf;
    const size_t r = iconv(cd, &src, &left, &dst, &room);
    out->append(buf, size_t(dst - buf));
    // E2BIG just means the 512-byte buffer is full. iconv has already moved src and left past what
    // it converted, so the loop goes on with the rest; other errors are bad or cut input.
    if (r == size_t(-1) && errno != E2BIG) {
      ok = false;
      break;
    }
  }
  iconv_close(cd);
  return ok;
}

// A packet whose body is a JSON text, with that text in GB 18030 (the head's length follows).
std::string InGb18030(std::string pkt) {
  // Bodies that do not begin with an object's brace, such as the JPEG, the minute map or a bare
  // list, go out untouched.
  if (pkt.size() <= wire::kHeaderLen || pkt[wire::kHeaderLen] != '{') return pkt;
  std::string body = pkt.substr(wire::kHeaderLen);
  while (!body.empty() && body.back() == '\0') body.pop_back();
  std::string gb;
  // If the text is not UTF-8 or cannot be converted, the packet is sent as it was rather than half
  // converted.
  if (!ValidUtf8(body) || !Iconv("GB18030", "UTF-8", body, &gb)) return pkt;
  gb.push_back('\0');
  Header h;
  if (!wire::DecodeHeader(reinterpret_cast<const uint8_t*>(pkt.data()), h)) return pkt;
  // The packet is built anew because the body changes length: a Chinese character of three UTF-8
  // bytes usually takes two in GB 18030, and the old length would no longer frame it.
  return wire::Packet(h, gb.data(), gb.size());
}

// ---- reply faults: spoiling an answer's values ---------------------------------
constexpr const char* kNaNMark = "@@NaN@@";

// At least one digit must follow the prefix, so "0x" alone does not count. Null is refused too.
bool HexText(const char* s) {
  return s && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && s[2] && IsHex(s + 2);
}

// Puts `to` in the place of the child e (under e's member name in an object).
void ReplaceChild(cJSON* parent, cJSON* e, cJSON* to) {
  // The name is copied before the replacement, which frees e together with its name. It is
  // allocated with cJSON_malloc because cJSON will free it later. After the call e is gone, so a
  // caller walking the list must go on from `to`, and `to` must arrive without a name of its own.
  if (e->string) {
    const size_t n = std::strlen(e->string) + 1;
    to->string = static_cast<char*>(cJSON_malloc(n));
    std::memcpy(to->string, e->string, n);
  }
  cJSON_ReplaceItemViaPointer(parent, e, to);
}

// ---- number forms -----------------------------------------------------------------
// Members whose texts name something, or hold an address, whatever digits they have.
bool KeepsItsText(const char* key) {
  // An exact, case-sensitive match; a null key is not protected. Without this list
  // "HostIP":"0x0100007F" would be read as a number and written out again in another form.
  // WriteForms and Spell test it before they descend, so an object or list under such a name is
  // left whole as well.
  static const char* const kKeys[] = {"Name", "SessionID", "SerialNo", "SN", "MachineName", "HostName", "SSID",
                                      "Keys", "PassWord", "NewPassWord", "UserName", "DevName", "DevID", "ChannelTitle",
                                      "MAC", "FileName", "HostIP", "Submask", "GateWay", "Address", "SpareAddress",
                                      "Arg1", "Arg2", "VersionName", "SoftWareVersion", "HardWare", "HardWareVersion"};
  for (const char* k : kKeys)
    if (key && std::strcmp(key, k) == 0) return true;
  return false;
}

// A whole number a device writes, in any of its forms.
bool NumberOf(const cJSON* e, long long* out) {
  if (cJSON_IsNumber(e)) {
    const double d = e->valuedouble;
    // Up to 2^53 a double holds whole numbers exactly. NaN and infinity have to be turned away
    // before the cast below, which is undefined for them.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9007199254740992.0) return false;
    *out = static_cast<long long>(d);
    return true;
  }
  if (!cJSON_IsString(e) || !e->valuestring) return false;
  std::string t = e->valuestring;
  // The spellings this device writes (WriteSpellings): blanks around, a plus, the tail "ab".
  while (!t.empty() && t.front() == ' ') t.erase(t.begin());
  while (!t.empty() && t.back() == ' ') t.pop_back();
  if (t.size() > 2 && t.compare(t.size() - 2, 2, "ab") == 0 && t[t.size() - 3] >= '0' && t[t.size() - 3] <= '9') t.resize(t.size() - 2);
  // "+25" becomes "25". A lone "+" keeps its sign and fails the digit test further down.
  if (t.size() > 1 && t[0] == '+' && t[1] >= '0' && t[1] <= '9') t.erase(t.begin());
  // Ten characters are "0x" and eight digits, the most that 32 bits can hold. A longer hex text
  // falls through and is refused below because of its "x".
  if (t.size() > 2 && t.size() <= 10 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X') && IsHex(t.substr(2))) {
    *out = static_cast<long long>(std::strtoull(t.c_str() + 2, nullptr, 16));
    return true;
  }
  // A minus is stepped over for the digit test but stays in the text for strtoll. The limit of 15
  // digits keeps the value within both long long and the exact range of a double, and an empty
  // text or a lone "-" fails on length.
  const size_t from = !t.empty() && t[0] == '-' ? 1 : 0;
  if (t.size() <= from || t.size() - from > 15 ||
      !std::all_of(t.begin() + long(from), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  *out = std::strtoll(t.c_str(), nullptr, 10);
  return true;
}

// FNV-1a of the seed and a member's place: the mix's choice, the same at every answer.
uint32_t Pick(uint32_t seed, const std::string& place) {
  uint32_t h = 2166136261u ^ seed;
  for (unsigned char c : place) h = (h ^ c) * 16777619u;
  return h ^ (h >> 15);
}

// Makes a new, unnamed cJSON item that the caller owns. ReplaceChild gives it the member's name.
cJSON* InForm(long long n, NumberForm f) {
  char t[32];
  switch (f) {
    case NumberForm::Decimal:
      std::snprintf(t, sizeof t, "%lld", n);
      return cJSON_CreateString(t);
    case NumberForm::Hex:
      if (n < INT32_MIN || n > 0xFFFFFFFFLL) return cJSON_CreateNumber(double(n));  // no 32-bit word holds it
      // The value passes through a 32-bit word, so 25 becomes "0x00000019" and -1 becomes
      // "0xFFFFFFFF".
      std::snprintf(t, sizeof t, "0x%08X", static_cast<unsigned>(static_cast<uint32_t>(n)));
      return cJSON_CreateString(t);
    default: return cJSON_CreateNumber(double(n));
  }
}

// Rewrites a tree in place, depth first. `key` is the name of the list being walked, so that
// numbers inside a list are judged by the list's name. Booleans, nulls and texts that are not
// whole numbers stay as they are.
void WriteForms(cJSON* node, const char* key, NumberForm form, uint32_t seed, const std::string& place) {
  int i = 0;
  for (cJSON* e = node ? node->child : nullptr; e; e = e->next, ++i) {
    const char* k = cJSON_IsArray(node) ? key : e->string;  // list entries are their list's members
    // The path from the answer's name down to this value, and the input of the mix's choice. In
    // the answer "StorageInfo" the first part number sits at
    // "StorageInfo/StorageInfo[0]/PartNumber". Changing how the path is spelled changes which form
    // each value gets for a given seed.
    const std::string at = place + (cJSON_IsArray(node) ? "[" + std::to_string(i) + "]" : "/" + std::string(k ? k : ""));
    if (KeepsItsText(k)) continue;
    if (cJSON_IsObject(e) || cJSON_IsArray(e)) {
      WriteForms(e, k, form, seed, at);
      continue;
    }
    long long n = 0;
    if (!NumberOf(e, &n)) continue;
    NumberForm f = form;
    if (f == NumberForm::Mix) {
      static const NumberForm kForms[] = {NumberForm::Number, NumberForm::Decimal, NumberForm::Hex};
      // The choice rests on seed and path alone, so repeated reads of one record show the same
      // value in the same form, while neighbours may differ.
      f = kForms[Pick(seed, at) % 3];
    }
    // "Ret" is read as a number or its decimal text by every reader.
    if (k && std::strcmp(k, "Ret") == 0 && f == NumberForm::Hex) f = NumberForm::Number;
    cJSON* to = InForm(n, f);
    ReplaceChild(node, e, to);
    // ReplaceChild freed the old item, so the loop must take its next step from the new one.
    e = to;
  }
}

// Every value of the other kind, or out of range, through the whole tree. Numbers are spoiled in
// whatever form they are written (a JSON number, a decimal or "0x" text).
void Spoil(cJSON* v, Fault f) {
  // Changes the leaves of a tree in place; a null stays null. The names listed in KeepsItsText are
  // not spared here, so texts such as names are spoiled too.
  for (cJSON* e = v ? v->child : nullptr; e; e = e->next) {
    if (cJSON_IsObject(e) || cJSON_IsArray(e)) {
      Spoil(e, f);
      continue;
    }
    cJSON* to = nullptr;
    long long n = 0;
    const bool number = NumberOf(e, &n);
    char t[40];
    if (f == Fault::WrongType) {
      if (number) {
        // A text from which no reader reads a number (a text with a fraction, "25.0", is 25 to
        // every reader).
        to = cJSON_CreateString("none");
      } else if (cJSON_IsBool(e)) {
        to = cJSON_CreateString(cJSON_IsTrue(e) ? "true" : "false");
      } else if (cJSON_IsString(e)) {
        // A text turns into its own length as a number: "VBR" becomes 3.
        to = cJSON_CreateNumber(double(std::strlen(e->valuestring)));
      }
    } else if (f == Fault::OutOfRange) {
      if (cJSON_IsNumber(e)) {
        // 25 becomes -1025 and 0 becomes -1000: negative for any value above -1000.
        to = cJSON_CreateNumber(-(e->valuedouble + 1000));
      } else if (cJSON_IsString(e) && HexText(e->valuestring) && e->valuestring[1] == 'x') {
        // A ninth digit: a number beyond 32 bits (a minus before "0x" is atoi's 0 to the SDK;
        // a "0X" text is 0 to the screens whatever its digits, so it goes as a decimal text).
        const std::string w = e->valuestring;
        // "0x00000007" becomes "0x100000007", which still looks like hex but no longer fits in 32
        // bits.
        to = cJSON_CreateString((w.substr(0, 2) + "1" + w.substr(2)).c_str());
      } else if (number) {
        // The same shift as for JSON numbers, written as a decimal text: "25" becomes "-1025".
        std::snprintf(t, sizeof t, "%lld", -(n + 1000));
        to = cJSON_CreateString(t);
      } else if (cJSON_IsBool(e)) {
        // A switch stands for 0 or 1.
        to = cJSON_CreateNumber(-(cJSON_IsTrue(e) ? 1001.0 : 1000.0));
      }
    }
    if (!to) continue;
    ReplaceChild(v, e, to);
    e = to;
  }
}

// The first number (else the first text) of the tree marked, to be printed as NaN.
bool MarkNaN(cJSON* v, bool numbers) {
  // Searches depth first below v; v itself is not looked at, so SpoilValue deals with a plain
  // value on its own. One value is replaced per call, and the return right after it means the
  // freed item is not stepped from.
  for (cJSON* e = v ? v->child : nullptr; e; e = e->next) {
    if ((numbers && cJSON_IsNumber(e)) || (!numbers && cJSON_IsString(e))) {
      ReplaceChild(v, e, cJSON_CreateString(kNaNMark));
      return true;
    }
    if ((cJSON_IsObject(e) || cJSON_IsArray(e)) && MarkNaN(e, numbers)) return true;
  }
  return false;
}

// Applies a fault that changes the values of `member` (a list without a list to cut stays).
void SpoilValue(cJSON* holder, const char* member, const ReplyFault& f, int channels) {
  // v is null when the holder has no such member. Faults that put a value in place then add it,
  // while those that alter an existing value do nothing.
  cJSON* v = cJSON_GetObjectItemCaseSensitive(holder, member);
  auto replace = [&](cJSON* to) {
    if (v) cJSON_ReplaceItemInObjectCaseSensitive(holder, member, to);
    else cJSON_AddItemToObject(holder, member, to);
  };
  switch (f.kind) {
    case Fault::Missing: cJSON_DeleteItemFromObjectCaseSensitive(holder, member); break;
    case Fault::Null: replace(cJSON_CreateNull()); break;
    case Fault::EmptyObject: replace(cJSON_CreateObject()); break;
    case Fault::EmptyList: replace(cJSON_CreateArray()); break;
    case Fault::EmptyString: replace(cJSON_CreateString("")); break;
    case Fault::WrongType:
    case Fault::OutOfRange:
      if (cJSON_IsObject(v) || cJSON_IsArray(v)) Spoil(v, f.kind);
      else if (v) {  // a value that is no record: spoiled as a member of its holder
        // Spoil works on the children of a node, so a plain value is wrapped in a throwaway object
        // first. A duplicate goes in because v still belongs to the holder until replace() frees
        // it.
        cJSON* tmp = cJSON_CreateObject();
        cJSON_AddItemToObject(tmp, "v", cJSON_Duplicate(v, 1));
        Spoil(tmp, f.kind);
        replace(cJSON_DetachItemFromObject(tmp, "v"));
        cJSON_Delete(tmp);
      }
      break;
    case Fault::NaN:
      // A missing or plain value becomes the mark itself. In a record the first number is marked,
      // or the first text if it has no number.
      if (!cJSON_IsObject(v) && !cJSON_IsArray(v)) replace(cJSON_CreateString(kNaNMark));
      else if (!MarkNaN(v, true)) MarkNaN(v, false);
      break;
    case Fault::ShortList:
      if (cJSON_IsArray(v)) {
        // Without a count the list ends one short of what the channels need: four entries on a
        // four-channel device leave 3, and two entries leave 1. It cannot go below 0, and entries
        // are removed from the end.
        const int keep = f.count >= 0 ? f.count : std::max(0, std::min(cJSON_GetArraySize(v), channels) - 1);
        while (cJSON_GetArraySize(v) > keep) cJSON_DeleteItemFromArray(v, cJSON_GetArraySize(v) - 1);
      }
      break;
    default: break;
  }
}

// The text of an answer object with a fault's NaN or cut applied.
std::string FaultText(cJSON* o, Fault f) {
  // cJSON prints a NaN number as null, so a bare NaN has to be put into the printed text. The
  // quoted mark stands in the tree until then and is swapped here, quotes included.
  char* p = cJSON_PrintUnformatted(o);
  std::string t = p ? p : "";
  cJSON_free(p);
  const std::string mark = std::string("\"") + kNaNMark + "\"";
  for (size_t at; (at = t.find(mark)) != std::string::npos;) t.replace(at, mark.size(), "NaN");
  // Half of a printed object has lost at least its closing brace, so it cannot parse. Even "{}"
  // becomes "{".
  if (f == Fault::NotJson) t.resize(t.size() / 2);
  return t;
}

}  // namespace

namespace {

// The configuration an answer is for, and whether a rule's name covers it ("X" covers "X.[n]").
bool ConfigCovered(const std::string& rule, const std::string& answer) {
  // A rule without a name covers any answer. "Camera.Param" covers "Camera.Param.[0]" but not a
  // longer name that merely starts alike, because the prefix must be followed by ".[".
  if (rule.empty() || rule == answer) return true;
  return answer.rfind(rule + ".[", 0) == 0;
}

// Walks the answer like WriteForms, but touches just the values a rule names. Booleans take part
// as 0 and 1. The first matching rule wins, so a narrow rule must come before a broad one for the
// same member.
void Spell(cJSON* node, const char* key, const std::vector<SpellingRule>& rules, const std::string& config) {
  for (cJSON* e = node ? node->child : nullptr; e; e = e->next) {
    const char* k = cJSON_IsArray(node) ? key : e->string;  // list entries are their list's members
    if (KeepsItsText(k) || (k && std::strcmp(k, "Ret") == 0)) continue;
    if (cJSON_IsObject(e) || cJSON_IsArray(e)) {
      Spell(e, k, rules, config);
      continue;
    }
    long long n = 0;
    if (!NumberOf(e, &n) && !cJSON_IsBool(e)) continue;
    if (cJSON_IsBool(e)) n = cJSON_IsTrue(e) ? 1 : 0;
    const SpellingRule* r = nullptr;
    for (const SpellingRule& x : rules)
      if (ConfigCovered(x.config, config) && (x.member.empty() || (k && x.member == k))) {
        r = &x;
        break;
      }
    if (!r) continue;
    char t[48];
    cJSON* to = nullptr;
    switch (r->spelling) {
      // A negative number already has its sign: 5 becomes "+5" and -5 stays "-5".
      case Spelling::Plus: std::snprintf(t, sizeof t, n < 0 ? "%lld" : "+%lld", n); to = cJSON_CreateString(t); break;
      case Spelling::BlankBefore: std::snprintf(t, sizeof t, " %lld", n); to = cJSON_CreateString(t); break;
      case Spelling::BlankAfter: std::snprintf(t, sizeof t, "%lld ", n); to = cJSON_CreateString(t); break;
      case Spelling::Tail: std::snprintf(t, sizeof t, "%lldab", n); to = cJSON_CreateString(t); break;
      case Spelling::UpperHex:
        // Leaving the switch with `to` still null keeps the value as it was; the same happens
        // below to a number other than 0 or 1 that a rule wants as a boolean.
        if (n < INT32_MIN || n > 0xFFFFFFFFLL) break;
        std::snprintf(t, sizeof t, "0X%08X", static_cast<unsigned>(static_cast<uint32_t>(n)));
        to = cJSON_CreateString(t);
        break;
      case Spelling::Boolean:
        if (n == 0 || n == 1) to = cJSON_CreateBool(n == 1);
        break;
      case Spelling::Twice:
        // A copy the device does not hold, before the member (members of objects only).
        if (!cJSON_IsObject(node) || !e->string) break;
        {
          // 25 yields two members of one name, first 9025 and then 25, so a reader that takes the
          // first match gets another value than one that takes the last. Since `to` stays null, e
          // remains in place and the loop moves on past it without meeting the copy.
          cJSON* other = cJSON_CreateNumber(double(n + 9000));
          other->string = static_cast<char*>(cJSON_malloc(std::strlen(e->string) + 1));
          std::memcpy(other->string, e->string, std::strlen(e->string) + 1);
          // Linked in before e by hand: this cJSON inserts by index into lists only. The first
          // child's prev is the last child, as cJSON keeps its lists.
          other->next = e;
          // Has to be read before e->prev is overwritten below. When e is the first child this is
          // the list's last child, which the new first child must now point to.
          other->prev = e->prev;
          if (node->child == e) node->child = other;
          else e->prev->next = other;
          e->prev = other;
        }
        break;
    }
    if (!to) continue;
    ReplaceChild(node, e, to);
    e = to;
  }
}

}  // namespace

// Reads "spelling", "spelling:config" or "spelling:config/member". "tail:Simplify.Encode/FPS"
// touches FPS in that record and its channels, "tail:/FPS" touches FPS in any record, and "tail"
// alone touches every number. An empty part after the colon or after the slash is refused, and
// *out is written on success alone.
bool ParseSpelling(const std::string& text, SpellingRule* out) {
  std::string name = text, where;
  if (size_t c = text.find(':'); c != std::string::npos) name = text.substr(0, c), where = text.substr(c + 1);
  SpellingRule r;
  bool found = false;
  // Relies on the enum running without gaps from Plus to Twice. A spelling added outside that
  // range would have a name but could not be parsed.
  for (int k = int(Spelling::Plus); k <= int(Spelling::Twice); ++k)
    if (name == SpellingName(Spelling(k))) r.spelling = Spelling(k), found = true;
  if (!found || (text.find(':') != std::string::npos && where.empty())) return false;
  if (size_t sl = where.find('/'); sl != std::string::npos) {
    r.config = where.substr(0, sl);
    r.member = where.substr(sl + 1);
    if (r.member.empty()) return false;
  } else {
    r.config = where;
  }
  if (out) *out = r;
  return true;
}

// These names are also what ParseSpelling accepts, so renaming one changes the accepted input. The
// "?" is for a value outside the enum.
const char* SpellingName(Spelling s) {
  switch (s) {
    case Spelling::Plus: return "plus";
    case Spelling::BlankBefore: return "blank-before";
    case Spelling::BlankAfter: return "blank-after";
    case Spelling::Tail: return "tail";
    case Spelling::UpperHex: return "upper-hex";
    case Spelling::Boolean: return "boolean";
    case Spelling::Twice: return "twice";
  }
  return "?";
}

// `answer` is a cJSON object that is changed in place and stays the caller's. Its "Name" decides
// which rules apply; without one, just the rules that name no configuration do.
void WriteSpellings(void* answer, const std::vector<SpellingRule>& rules) {
  cJSON* o = static_cast<cJSON*>(answer);
  if (rules.empty() || !o) return;
  const cJSON* name = cJSON_GetObjectItemCaseSensitive(o, "Name");
  Spell(o, nullptr, rules, cJSON_IsString(name) ? name->valuestring : "");
}

// "mix:7" sets the form to Mix and the seed to 7. A number after any other form is refused, and
// plain "mix" leaves *seed alone. Either output may be null, and neither is touched on failure.
bool ParseNumberForm(const std::string& text, NumberForm* form, uint32_t* seed) {
  std::string name = text, arg;
  if (size_t c = text.find(':'); c != std::string::npos) name = text.substr(0, c), arg = text.substr(c + 1);
  NumberForm f;
  if (name == "number") f = NumberForm::Number;
  else if (name == "decimal") f = NumberForm::Decimal;
  else if (name == "hex") f = NumberForm::Hex;
  else if (name == "mix") f = NumberForm::Mix;
  else if (name == "kept") f = NumberForm::AsKept;
  else return false;
  if (!arg.empty()) {
    // Nine digits at most keep the seed inside 32 bits: 999999999 is below 4294967296.
    if (f != NumberForm::Mix || !std::all_of(arg.begin(), arg.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        arg.size() > 9)
      return false;
    if (seed) *seed = uint32_t(std::stoul(arg));
  }
  if (form) *form = f;
  return true;
}

const char* NumberFormName(NumberForm f) {
  switch (f) {
    case NumberForm::AsKept: return "kept";
    case NumberForm::Number: return "number";
    case NumberForm::Decimal: return "decimal";
    case NumberForm::Hex: return "hex";
    case NumberForm::Mix: return "mix";
  }
  return "?";
}

// AsKept returns before anything is read, so stored values go out in the form they were written
// in. Otherwise the answer's "Name" becomes the root of the paths that the mix hashes.
void WriteNumbers(void* answer, NumberForm form, uint32_t seed) {
  cJSON* o = static_cast<cJSON*>(answer);
  if (form == NumberForm::AsKept || !o) return;
  const cJSON* name = cJSON_GetObjectItemCaseSensitive(o, "Name");
  WriteForms(o, nullptr, form, seed, cJSON_IsString(name) ? name->valuestring : "");
}

// ParseReplyFault compares its input with these names, so they are part of the accepted syntax.
const char* FaultName(Fault f) {
  switch (f) {
    case Fault::Off: return "off";
    case Fault::NotJson: return "not-json";
    case Fault::Missing: return "missing";
    case Fault::Null: return "null";
    case Fault::EmptyObject: return "empty-object";
    case Fault::EmptyList: return "empty-list";
    case Fault::EmptyString: return "empty-string";
    case Fault::WrongType: return "wrong-type";
    case Fault::OutOfRange: return "out-of-range";
    case Fault::NaN: return "nan";
    case Fault::ShortList: return "short-list";
    case Fault::Refused: return "refused";
    case Fault::Slow: return "slow";
    case Fault::Cut: return "cut";
  }
  return "?";
}

// Reads "request[:name]=fault[:number]". "read:Simplify.Encode=short-list:1" cuts that list to one
// entry when it is read, and "ptz=slow:3" holds PTZ answers back for 3000 ms. *out keeps its old
// value when false is returned.
bool ParseReplyFault(const std::string& text, ReplyFaultRule* out) {
  const size_t eq = text.find('=');
  if (!out || eq == std::string::npos) return false;
  std::string req = text.substr(0, eq), kind = text.substr(eq + 1), name, arg;
  if (size_t c = req.find(':'); c != std::string::npos) name = req.substr(c + 1), req = req.substr(0, c);
  if (size_t c = kind.find(':'); c != std::string::npos) arg = kind.substr(c + 1), kind = kind.substr(0, c);
  ReplyFaultRule r;
  if (req == "read") r.request = ReplyKind::ConfigRead;
  else if (req == "write") r.request = ReplyKind::ConfigWrite;
  else if (req == "ptz") r.request = ReplyKind::Ptz;
  else if (req == "file-query") r.request = ReplyKind::FileQuery;
  else if (req == "minute-map") r.request = ReplyKind::MinuteMap;
  else return false;
  // A name makes sense for reads and writes alone; the other requests look their fault up under
  // the empty name.
  if (!name.empty() && r.request != ReplyKind::ConfigRead && r.request != ReplyKind::ConfigWrite) return false;
  r.name = name;
  bool found = false;
  // The walk starts at NotJson, so "off" is not a fault one can ask for here. It also relies on
  // the enum having no gaps up to Cut.
  for (int k = int(Fault::NotJson); k <= int(Fault::Cut); ++k)
    if (kind == FaultName(Fault(k))) r.fault.kind = Fault(k), found = true;
  if (!found) return false;
  if (!arg.empty()) {
    char* end = nullptr;
    const long n = std::strtol(arg.c_str(), &end, 10);
    // The whole argument must be a number. The upper limit keeps the product for Slow within int:
    // 1000000 s gives 1000000000 ms.
    if (*end || n < 0 || n > 1000000) return false;
    if (r.fault.kind == Fault::Refused) r.fault.ret = int(n);
    else if (r.fault.kind == Fault::Slow) r.fault.ms = int(n) * 1000;
    else if (r.fault.kind == Fault::ShortList) r.fault.count = int(n);
    else return false;
  }
  *out = r;
  return true;
}

// Holds at most one rule for a pair of request and name: the old one goes first, and Off stops
// there, which removes the fault.
void Behaviour::SetReplyFault(ReplyKind request, const std::string& name, ReplyFault fault) {
  replyFaults.erase(std::remove_if(replyFaults.begin(), replyFaults.end(),
                                   [&](const ReplyFaultRule& r) { return r.request == request && r.name == name; }),
                    replyFaults.end());
  if (fault.kind != Fault::Off) replyFaults.push_back({request, name, fault});
}

// opt, clip and recs are set before the loop thread starts and are just read while it runs, so
// they need no lock. The next group is shared with callers and needs mu; the last belongs to the
// loop thread and must be reached through a posted task.
struct SimDevice::Impl {
  struct Conn {
    uint64_t id = 0;
    int fd = -1;
    // Bytes received but not yet a whole packet; ReadConn removes what it has handled.
    std::string in;
    std::deque<std::string> out;
    // How much of the front packet has already been sent. It returns to 0 whenever that packet
    // leaves the queue.
    size_t outOff = 0;
    // Unsent bytes over the whole queue. Send adds and Flush subtracts, and the figure decides
    // whether Run polls for writing, whether a live frame is skipped and whether a download may
    // queue more.
    size_t outBytes = 0;
    Role role = Role::Unknown;
    uint32_t session = 0;
    int claimChannel = 0;
    std::string claimFile;
    bool recordBusy = false;  // a download or playback already runs on this record link
    bool recordIsDownload = false;
    bool dead = false;  // closed by the loop after the current step, never by a handler
    bool keepMedia = false;  // a command link whose close leaves its session's media links open
    bool closeArmed = false;  // a media link that closeMediaAfterMs will close
  };
  struct Upgrade {
    bool running = false;
    // 0 for an upgrade whose image the client uploads in chunks (1520), 1 for request 2002 and 2
    // for 2018. Those last two start their progress without any upload.
    int mode = 0;
  };
  struct Session {
    uint32_t id = 0;
    // The command link by id, not by pointer: it may be gone or logged in anew when a timer looks
    // for it.
    uint64_t cmdConn = 0;
    bool guarded = false;
    bool talkOpen = false;
    bool rsa = false;
    Upgrade upgrade;
    std::set<int> serialPorts;
    Clock::time_point mediaDownUntil{};  // claims of new media links get no answer until then
    bool liveCloseArmed = false;  // closeLiveMediaAfterMs took this session's first live link
  };
  struct RecFile {
    Recording info;
    std::string bytes;
    // Has one entry more than there are frames. The last is the file's length, so unit i lies
    // between entries i and i + 1 even for the final frame.
    std::vector<size_t> unitOffsets;  // video frame + its audio, one unit per frame
  };
  struct Stream {
    uint64_t id = 0;
    uint64_t conn = 0;
    uint32_t session = 0;
    int kind = kLive;
    uint8_t channel = 0;
    // Next frame to send. A live stream counts on without end and wraps over the clip; a recorded
    // one counts within its current recording.
    int64_t frame = 0;
    int rec = 0;
    int64_t endFrame = 0;  // the current recording's frames end here (exclusive)
    time_t spanEnd = 0;    // by time: recordings that begin before it follow; 0: one file only
    size_t offset = 0;  // download position
    bool paused = false;
    bool waitKey = false;
    double speed = 0;   // > 0: playback paced at this many times real time
    bool stalled = false;  // sends nothing more, its link open
    // When a timed stream's next frame is due. StreamTick moves it on by one period at a time.
    Clock::time_point next;
    int64_t audioPhase = 0;
  };
  using Task = std::function<void()>;

  Options opt;
  RsaKey rsa;
  std::shared_ptr<const media::Clip> clip;
  std::vector<RecFile> recs;

  // Shared with the API, under mu.
  mutable std::mutex mu;
  mutable std::condition_variable cv;
  Behaviour beh;
  std::map<std::string, std::string> rawReplies;  // SetRawConfigReply
  std::map<std::string, std::string> rawWriteReplies;  // SetRawWriteReply
  Counters ctr;
  std::deque<ReceivedPacket> received;
  std::map<std::string, std::string> config;  // name → JSON value text
  std::string user;
  std::string passHash;
  std::deque<Task> tasks;
  uint16_t port = 0;

  // Loop thread only.
  int listenFd = -1;
  int wakeFd = -1;
  std::thread thread;
  std::atomic<bool> stop{false};
  std::map<uint64_t, std::unique_ptr<Conn>> conns;
  std::map<uint32_t, Session> sessions;
  std::map<uint64_t, Stream> streams;
  // Ordered by due time, and several tasks may share one instant. Tasks hold ids rather than
  // references, since what they speak of may be gone when they run.
  std::multimap<Clock::time_point, Task> timers;
  int delayedReplies = 0;  // replies held back by a delay, still to go out
  // Ids are not reused, unlike descriptors, so a late timer for a closed link finds nothing
  // instead of hitting a newer link.
  uint64_t nextConnId = 1;
  uint64_t nextStreamId = 1;
  uint32_t nextSession = 0x100;
  uint32_t liveFrameNo = 0;
  // Set by Handle for each packet together with faultDelayMs, and read by Reply, so both describe
  // a request just until the next packet is handled.
  uint16_t currentRequest = 0;
  int faultDelayMs = 0;  // the reply to the current request waits this long (Fault::Slow)
  int peripheralsPaired = 0;  // id of the request being answered, for delayOnlyMsgId

  // ---- shared-state helpers -------------------------------------------------
  template <typename F>
  void Count(F f) {
    {
      // f runs with mu held and must not call B() or anything else that locks it. Waiters in
      // WaitFor are woken after the lock is released.
      std::lock_guard<std::mutex> lock(mu);
      f(ctr);
    }
    cv.notify_all();
  }
  // Returns a copy, so a handler that takes it once decides on one consistent state even if a
  // caller changes the behaviour meanwhile. Do not call it while holding mu.
  Behaviour B() const {
    std::lock_guard<std::mutex> lock(mu);
    return beh;
  }
  // May be called from any thread. The write to the eventfd ends a poll in progress; without it
  // the task could wait for the 200 ms timeout.
  void Post(Task t) {
    {
      std::lock_guard<std::mutex> lock(mu);
      tasks.push_back(std::move(t));
    }
    uint64_t one = 1;
    if (wakeFd >= 0) (void)!write(wakeFd, &one, sizeof one);
  }
  // Runs `t` on the device's thread and returns once it has run (false, without running it,
  // when the device is not started).
  bool RunAndWait(const std::function<void()>& t) {
    // Must not be called on the device's own thread, which would then wait for itself. The task
    // may refer to the caller's locals because this call does not return before it has run.
    if (!thread.joinable()) return false;
    std::mutex m;
    std::condition_variable done;
    bool finished = false;
    Post([&] {
      t();
      // The lock is held through notify_all. Otherwise the waiter could wake, return and destroy m
      // and done while they were still in use here.
      std::lock_guard<std::mutex> lock(m);
      finished = true;
      done.notify_all();
    });
    std::unique_lock<std::mutex> lock(m);
    done.wait(lock, [&] { return finished; });
    return true;
  }

  // ---- set-up ---------------------------------------------------------------
  void InitConfig() {
    // Fills the store with default records, each a JSON text under its name. Start calls it again
    // on a restart, which puts these records back to their defaults while records under other
    // names stay.
    auto sys = [&] {
      char buf[1024];
      std::snprintf(buf, sizeof buf,
                    "{\"AlarmInChannel\":2,\"AlarmOutChannel\":1,\"AudioInChannel\":1,"
                    "\"BuildTime\":\"2020-01-01 00:00:00\",\"CombineSwitch\":0,"
                    "\"DeviceRunTime\":\"0x00001D66\",\"DigChannel\":0,\"EncryptVersion\":\"Unknown\","
                    "\"ExtraChannel\":0,\"HardWare\":\"SIM-%s\",\"HardWareVersion\":\"1.0\","
                    "\"SerialNo\":\"%s\",\"SoftWareVersion\":\"V1.0.0.SIM\",\"TalkInChannel\":1,"
                    "\"TalkOutChannel\":1,\"UpdataTime\":\"\",\"UpdataType\":\"0x00000000\","
                    "\"VideoInChannel\":%d,\"VideoOutChannel\":1}",
                    opt.deviceType.c_str(), opt.serialNo.c_str(), opt.channels);
      return std::string(buf);
    };
    config["SystemInfo"] = sys();
    config["SystemFunction"] =
        "{\"AlarmFunction\":{\"MotionDetect\":true,\"BlindDetect\":true,\"LossDetect\":true},"
        "\"CommFunction\":{\"CommRS232\":true,\"CommRS485\":true},"
        "\"EncodeFunction\":{\"DoubleStream\":true,\"SnapStream\":true},"
        "\"OtherFunction\":{\"SupportRPSVideo\":0,\"SupportTalk\":true,\"SupportPTZ\":true},"
        "\"PreviewFunction\":{\"Talk\":true}}";
    config["Consumer.AddedAlarmDev"] = "{\"ConsumerAlarmDevList\":[]}";
    // Reached by its address: no NAT traversal, as a device without the cloud says.
    config["Status.NatInfo"] = "{\"NatStatus\":\"DisEnable\"}";
    config["SupportExtRecord"] = "{\"AbilityPram\":2}";
    config["StorageInfo"] =
        "[{\"PartNumber\":1,\"PlysicalNo\":0,\"Partition\":[{\"DirverType\":0,\"IsCurrent\":true,"
        "\"RemainSpace\":\"0x00001000\",\"TotalSpace\":\"0x00004000\"}]}]";
    config["General.General"] =
        "{\"AutoLogout\":0,\"LocalNo\":0,\"MachineName\":\"SimDevice\",\"OverWrite\":\"OverWrite\"}";
    // Every member a device's wired network record carries (addresses as "0x" and the
    // address's 32-bit number: 127.0.0.1 on 255.0.0.0, the gateway 127.0.0.254).
    config["NetWork.NetCommon"] =
        "{\"GateWay\":\"0xFE00007F\",\"HostIP\":\"0x0100007F\",\"HostName\":\"SimDevice\",\"HttpPort\":80,"
        "\"MAC\":\"00:12:34:56:78:9a\",\"MaxBps\":0,\"MonMode\":\"TCP\",\"SSLPort\":8443,"
        "\"Submask\":\"0x000000FF\",\"TCPMaxConn\":10,\"TCPPort\":34567,\"TransferPlan\":\"Quality\","
        "\"UDPPort\":34568,\"UseHSDownLoad\":false}";
    config["NetWork.NetDNS"] = "{\"Address\":\"0x0100007F\",\"SpareAddress\":\"0x0200007F\"}";
    config["NetWork.NetDHCP"] =
        "[{\"Enable\":false,\"Interface\":\"eth0\"},{\"Enable\":true,\"Interface\":\"wlan0\"}]";
    config["NetWork.Wifi"] =
        "{\"Auth\":\"WPA2\",\"Channel\":6,\"Enable\":false,\"EncrypType\":\"AES\",\"GateWay\":\"0x0100007F\","
        "\"HostIP\":\"0x0100007F\",\"KeyType\":1,\"Keys\":\"sim-wifi-key\",\"NetType\":\"Infra\","
        "\"SSID\":\"SimNet\",\"Submask\":\"0x00FFFFFF\"}";
    config["Users"] = "[{\"Name\":\"admin\",\"Group\":\"admin\",\"Reserved\":true,\"Sharable\":true}]";
    config["AuthorityList"] = "[\"ShutDown\",\"ChannelTitle\",\"RecordConfig\",\"Talk_01\"]";
    {
      // What the encoders offer: main D1, CIF, 720P and 1080P; with any main size the extra
      // stream offers D1, CIF and QCIF; each channel can carry 1080P and CIF at 25 fps.
      std::string power = "[", sizes = "[", ex = "[", exRow = "[";
      for (int i = 0; i < 19; ++i) exRow += (i ? ",\"0x19\"" : "\"0x19\"");
      exRow += "]";
      // Builds one entry per channel for each of the parallel lists; the closing brackets come
      // when they are spliced in below. With two channels the total power is 2 * 54374400 =
      // 108748800.
      for (int c = 0; c < opt.channels; ++c) {
        power += (c ? "," : "") + std::string("54374400");
        sizes += (c ? "," : "") + std::string("\"0x4809\"");
        ex += (c ? "," : "") + exRow;
      }
      config["EncodeCapability"] =
          "{\"ChannelMaxSetSync\":0,\"MaxBitrate\":\"0x4000\",\"MaxEncodePower\":" +
          std::to_string(54374400LL * opt.channels) + ",\"MaxEncodePowerPerChannel\":" + power +
          "],\"ImageSizePerChannel\":" + sizes + "],\"ExImageSizePerChannel\":" + sizes +
          "],\"ExImageSizePerChannelEx\":" + ex +
          "],\"EncodeInfo\":[{\"CompressionMask\":\"0x60\",\"Enable\":true,\"HaveAudio\":true,"
          "\"ResolutionMask\":\"0x4809\",\"StreamType\":\"MainStream\"},{\"CompressionMask\":\"0x60\","
          "\"Enable\":true,\"HaveAudio\":true,\"ResolutionMask\":\"0x19\",\"StreamType\":\"ExtraStream\"}],"
          "\"CombEncodeInfo\":[{\"CompressionMask\":\"0x60\",\"Enable\":true,\"HaveAudio\":true,"
          "\"ResolutionMask\":\"0x19\",\"StreamType\":\"ExtraStream\"}]}";
      std::string enc = "[";
      // The encoder record is kept as one list for the whole device, so a write to
      // "Simplify.Encode.[1]" makes Store replace element 1 of this text.
      for (int c = 0; c < opt.channels; ++c)
        enc += std::string(c ? "," : "") +
               "{\"ExtraFormat\":{\"AudioEnable\":false,\"Video\":{\"BitRate\":512,\"BitRateControl\":\"VBR\","
               "\"Compression\":\"H.264\",\"FPS\":10,\"GOP\":2,\"Quality\":3,\"Resolution\":\"CIF\"},"
               "\"VideoEnable\":true},\"MainFormat\":{\"AudioEnable\":true,\"Audio\":{\"BitRate\":64,"
               "\"MaxVolume\":100,\"SampleRate\":8000},\"Video\":{\"BitRate\":2048,\"BitRateControl\":\"VBR\","
               "\"Compression\":\"H.264\",\"FPS\":25,\"GOP\":2,\"Quality\":4,\"Resolution\":\"1080P\"},"
               "\"VideoEnable\":true}}";
      config["Simplify.Encode"] = enc + "]";
    }
    // These records are kept per channel under names such as "Record.[0]". Because that exact name
    // exists, Store writes to it directly instead of looking for a list to patch.
    for (int c = 0; c < opt.channels; ++c) {
      std::string n = ".[" + std::to_string(c) + "]";
      config["Camera.Param" + n] =
          "{\"BLCMode\":\"0x00000000\",\"DayNightColor\":\"0x00000000\",\"PictureFlip\":\"0x00000000\","
          "\"PictureMirror\":\"0x00000000\"}";
      config["Detect.MotionDetect" + n] = "{\"Enable\":false,\"Level\":3,\"EventHandler\":" + EventHandler() + "}";
      config["Detect.BlindDetect" + n] = "{\"Enable\":false,\"Level\":3,\"EventHandler\":" + EventHandler() + "}";
      config["Detect.LossDetect" + n] = "{\"Enable\":true,\"EventHandler\":" + EventHandler() + "}";
      config["Record" + n] = "{\"RecordMode\":\"ConfigRecord\",\"PreRecord\":5,\"PacketLength\":60,"
                             "\"Redundancy\":false,\"Mask\":" + WeekOf("\"0x00000007\"") + ",\"TimeSection\":" +
                             WeekOf("\"1 00:00:00-24:00:00\"") + "}";
      config["ExtRecord" + n] = "{\"RecordMode\":\"Close\",\"PreRecord\":4,\"PacketLength\":30,"
                                "\"Redundancy\":false,\"Mask\":" + WeekOf("\"0x00000007\"") + ",\"TimeSection\":" +
                                WeekOf("\"1 00:00:00-24:00:00\"") + "}";
      config["ChannelTitle" + n] = "\"CAM" + std::to_string(c + 1) + "\"";
      config["Detect.Analyze" + n] = kDefaultAnalyze;
    }
    {
      std::string titles = "[";
      for (int c = 0; c < opt.channels; ++c) titles += (c ? ",\"CAM" : "\"CAM") + std::to_string(c + 1) + "\"";
      config["ChannelTitle"] = titles + "]";
    }
  }

  // A week of 7 days with 6 equal entries each, as schedules and masks are carried.
  static std::string WeekOf(const std::string& entry) {
    // `entry` is pasted in as it stands, so it must already be JSON text with its own quotes.
    std::string day = "[" + entry;
    for (int i = 1; i < 6; ++i) day += "," + entry;
    day += "]";
    std::string week = "[" + day;
    for (int i = 1; i < 7; ++i) week += "," + day;
    return week + "]";
  }
  // An alarm's linkage as devices carry it (nothing linked).
  static std::string EventHandler() {
    std::string ptz = "[[\"None\",0]";
    for (int i = 1; i < 32; ++i) ptz += ",[\"None\",0]";
    ptz += "]";
    return "{\"AlarmInfo\":\"\",\"AlarmOutEnable\":false,\"AlarmOutLatch\":10,\"AlarmOutMask\":\"0x00000000\","
           "\"BeepEnable\":false,\"EventLatch\":1,\"FTPEnable\":false,\"LogEnable\":false,\"MailEnable\":false,"
           "\"MatrixEnable\":false,\"MatrixMask\":\"0x00000000\",\"MessageEnable\":false,\"MsgtoNetEnable\":false,"
           "\"MultimediaMsgEnable\":false,\"PtzEnable\":false,\"PtzLink\":" + ptz + ",\"RecordEnable\":false,"
           "\"RecordLatch\":30,\"RecordMask\":\"0x00000000\",\"ShortMsgEnable\":false,\"ShowInfo\":false,"
           "\"ShowInfoMask\":\"0x00000000\",\"SnapEnable\":false,\"SnapShotMask\":\"0x00000000\",\"TimeSection\":" +
           WeekOf("\"1 00:00:00-24:00:00\"") + ",\"TipEnable\":false,\"TourEnable\":false,\"TourMask\":\"0x0\","
           "\"VoiceEnable\":false}";
  }

  // Builds each recording as the exact byte stream a download sends. Files are laid out in
  // ascending time, which FindRec and NextRecording depend on.
  void BuildRecordings() {
    time_t start = opt.recordingsStart;
    // Without a given start the first recording begins today at 10:00 local time.
    if (!start) {
      time_t now = time(nullptr);
      struct tm tm {};
      localtime_r(&now, &tm);
      tm.tm_hour = 10;
      tm.tm_min = 0;
      tm.tm_sec = 0;
      tm.tm_isdst = -1;
      start = mktime(&tm);
    }
    recs.clear();
    const int frames = opt.recordingSeconds * opt.fps;
    uint8_t alaw[media::kAudioFrameBytes];
    for (int r = 0; r < opt.recordings; ++r) {
      RecFile f;
      // Leaves a minute's gap between recordings. With 60-second files they begin at 10:00:00,
      // 10:02:00, 10:04:00, and a request for 10:01:30 falls into a gap.
      f.info.begin = start + time_t(r) * (opt.recordingSeconds + 60);
      f.info.end = f.info.begin + opt.recordingSeconds;
      f.info.frames = frames;
      int64_t phase = 0;
      for (int i = 0; i < frames; ++i) {
        f.unitOffsets.push_back(f.bytes.size());
        // Repeats the clip to fill the recording. Start makes the clip a whole number of key-frame
        // groups, so each repeat begins on a key frame.
        const auto& ef = clip->frames[size_t(i) % clip->frames.size()];
        // The time in the header moves on by a second after every opt.fps frames. A stamp of -1
        // leaves the send-time SEI out, since recorded frames have no live send time.
        media::AppendVideoFrame(f.bytes, *clip, ef, f.info.begin + i / opt.fps, -1, 0);
        if (opt.audio) {
          media::AlawTone(alaw, sizeof alaw, &phase);
          media::AppendAudioFrame(f.bytes, alaw, sizeof alaw);
        }
      }
      // The closing entry that gives the last unit its end, and lets a position at the very end of
      // the file be looked up.
      f.unitOffsets.push_back(f.bytes.size());
      struct tm b {}, e {};
      localtime_r(&f.info.begin, &b);
      localtime_r(&f.info.end, &e);
      char name[160];
      // The name carries the begin and end times and the recording's number, counted from 1 in
      // hex. Clients send it back verbatim and FindRec compares it exactly.
      std::snprintf(name, sizeof name, "/idea0/%04d-%02d-%02d/001/%02d.%02d.%02d-%02d.%02d.%02d[R][@%x][0].h264",
                    b.tm_year + 1900, b.tm_mon + 1, b.tm_mday, b.tm_hour, b.tm_min, b.tm_sec, e.tm_hour,
                    e.tm_min, e.tm_sec, r + 1);
      f.info.fileName = name;
      f.info.bytes = f.bytes.size();
      recs.push_back(std::move(f));
    }
  }

  // Returns 0 or a negative errno. On failure the listening socket may still be open, and Start
  // closes it.
  int Bind() {
    listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd < 0) return -errno;
    int one = 1;
    // Allows a restart on the same port while old connections still linger in TIME_WAIT.
    setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(opt.port);
    if (inet_pton(AF_INET, opt.bindAddress.c_str(), &a.sin_addr) != 1) return -EINVAL;
    if (bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) return -errno;
    if (listen(listenFd, 64) < 0) return -errno;
    socklen_t len = sizeof a;
    // With opt.port 0 the system picks the port, so the real one has to be asked for.
    getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return wakeFd < 0 ? -errno : 0;
  }

  // ---- loop -----------------------------------------------------------------
  void Run() {
    std::vector<pollfd> pfds;
    std::vector<uint64_t> ids;
    while (!stop.load()) {
      // Tasks, timers and the pump run before the poll list is built, so whatever they left unsent
      // makes the loop poll for writing. The sweep after them keeps links they marked dead out of
      // the list.
      RunTasks();
      RunTimers();
      PumpRecordings();
      SweepDead();
      pfds.clear();
      ids.clear();
      // Slots 0 and 1 are fixed, and the links follow from slot 2 in the order of `ids`; the loop
      // below relies on that offset.
      pfds.push_back({listenFd, POLLIN, 0});
      pfds.push_back({wakeFd, POLLIN, 0});
      for (auto& [id, c] : conns) {
        short ev = POLLIN;
        if (c->outBytes) ev |= POLLOUT;
        pfds.push_back({c->fd, ev, 0});
        ids.push_back(id);
      }
      int timeout = 200;
      if (!timers.empty()) {
        auto d = std::chrono::duration_cast<std::chrono::milliseconds>(timers.begin()->first - Clock::now()).count();
        // Sleeps until the next timer is due, but no longer than 200 ms. An overdue timer gives 0,
        // so poll returns at once.
        timeout = int(std::clamp<int64_t>(d, 0, 200));
      }
      int n = poll(pfds.data(), nfds_t(pfds.size()), timeout);
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (pfds[1].revents & POLLIN) {
        // Reading resets the eventfd's counter. Left unread it would stay readable and the loop
        // would spin.
        uint64_t v;
        (void)!read(wakeFd, &v, sizeof v);
      }
      if (pfds[0].revents & POLLIN) Accept();
      for (size_t i = 0; i < ids.size(); ++i) {
        short re = pfds[i + 2].revents;
        if (!re) continue;
        // Looked up again by id, because closing a command link earlier in this pass may have
        // taken its media links along.
        auto it = conns.find(ids[i]);
        if (it == conns.end()) continue;
        // Hang-ups and errors also go through ReadConn, where recv reports the end of the link.
        if (re & (POLLIN | POLLHUP | POLLERR)) {
          if (!ReadConn(*it->second)) {
            Close(ids[i]);
            continue;
          }
        }
        if ((re & POLLOUT) && !Flush(*it->second)) Close(ids[i]);
      }
      SweepDead();
    }
    while (!conns.empty()) Close(conns.begin()->first);
  }

  void RunTasks() {
    std::deque<Task> run;
    {
      std::lock_guard<std::mutex> lock(mu);
      // The queue is swapped out so that tasks run without mu and may themselves lock it or post
      // more. Tasks posted meanwhile wait for the next pass.
      run.swap(tasks);
    }
    for (auto& t : run) t();
  }

  void RunTimers() {
    auto now = Clock::now();
    while (!timers.empty() && timers.begin()->first <= now) {
      // The entry is taken out before the task runs, because tasks such as StreamTick add new
      // timers. As `now` is read once, a timer due later than that waits for the next pass.
      Task t = std::move(timers.begin()->second);
      timers.erase(timers.begin());
      t();
    }
  }

  void After(int ms, Task t) { timers.emplace(Clock::now() + std::chrono::milliseconds(ms), std::move(t)); }

  void Accept() {
    for (;;) {
      // Takes connections until none is waiting, so a burst of clients needs just one wake-up.
      int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;
      // A sleeping device closes the link at once. It is counted as a connection but not as an
      // open one, since no Conn is made for it.
      if (B().sleeping) {
        close(fd);
        Count([](Counters& c) { ++c.connections; });
        continue;
      }
      int one = 1;
      // Turns off Nagle's delay, so small replies and frames leave without waiting for more data.
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      auto c = std::make_unique<Conn>();
      c->id = nextConnId++;
      c->fd = fd;
      conns[c->id] = std::move(c);
      Count([](Counters& k) {
        ++k.connections;
        ++k.openConnections;
      });
    }
  }

  // The session's links close in the order the behaviour asks; with the command link first, its
  // media links stay open (and keep streaming) for the gap.
  void EndSession(uint64_t cmdConn, uint32_t sid) {
    const Behaviour b = B();
    auto closeCommand = [this, cmdConn, sid](bool keepMedia) {
      auto it = conns.find(cmdConn);
      // The link may have logged in again since the timer was set. It then carries another session
      // and is left open.
      if (it == conns.end() || it->second->session != sid) return;
      it->second->dead = true;
      it->second->keepMedia = keepMedia;
    };
    auto closeMedia = [this, sid] {
      for (auto& [id, mc] : conns)
        if (mc->role != Role::Command && mc->session == sid) mc->dead = true;
    };
    switch (b.closeSessionOrder) {
    // Marking the command link is enough here, since Close drops its session's media links along
    // with it.
    case Behaviour::CloseOrder::Together: closeCommand(false); break;
    case Behaviour::CloseOrder::MediaFirst:
      closeMedia();
      After(b.closeSessionGapMs, [closeCommand] { closeCommand(false); });
      break;
    case Behaviour::CloseOrder::CommandFirst:
      closeCommand(true);
      After(b.closeSessionGapMs, closeMedia);
      break;
    }
  }

  void Close(uint64_t id) {
    auto it = conns.find(id);
    if (it == conns.end()) return;
    std::unique_ptr<Conn> c = std::move(it->second);
    // The entry leaves the map before anything else is done, so a repeated Close of this id finds
    // nothing, also from within the calls below.
    conns.erase(it);
    close(c->fd);
    Count([](Counters& k) { --k.openConnections; });
    for (auto s = streams.begin(); s != streams.end();) {
      if (s->second.conn == id) s = streams.erase(s);
      else ++s;
    }
    if (c->role == Role::Command && c->session) {
      auto s = sessions.find(c->session);
      // The session ends just when its own command link goes; a closing media link ends its
      // streams and leaves the session alone.
      if (s != sessions.end() && s->second.cmdConn == id) {
        sessions.erase(s);
        // The session is gone but its media links go on streaming, since StreamTick needs the link
        // and not the session. New claims for the session are refused from here on.
        if (c->keepMedia) return;
        // A device drops the media links of a session whose command link is gone.
        std::vector<uint64_t> media;
        // Ids are collected first because Close erases from conns while this loop would still be
        // walking it.
        for (auto& [mid, mc] : conns)
          if (mc->role != Role::Command && mc->session == c->session) media.push_back(mid);
        for (auto m : media) Close(m);
      }
    }
  }

  // Reads what the socket has, then handles each whole packet in the buffer. False tells Run to
  // close the link: the peer has gone, the input broke the framing, or a handler marked the link
  // dead.
  bool ReadConn(Conn& c) {
    char buf[65536];
    for (;;) {
      ssize_t n = recv(c.fd, buf, sizeof buf, 0);
      if (n > 0) {
        c.in.append(buf, size_t(n));
        // A read that does not fill the buffer has most likely drained the socket. If not, poll
        // reports it again.
        if (size_t(n) < sizeof buf) break;
        continue;
      }
      if (n == 0) return false;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      if (errno == EINTR) continue;
      return false;
    }
    size_t off = 0;
    while (off < c.in.size()) {
      Header h;
      const auto* p = reinterpret_cast<const uint8_t*>(c.in.data() + off);
      // A claimed media link may carry single 0x00 heart-beat bytes between packets.
      if (p[0] == 0x00 && (c.role == Role::Live || c.role == Role::Record || c.role == Role::Talk)) {
        // This skip relies on a packet's header not beginning with 0x00. Links that have not
        // claimed a media role do not get it.
        ++off;
        Count([](Counters& k) { ++k.mediaHeartBeats; });
        continue;
      }
      if (c.in.size() - off < wire::kHeaderLen) break;
      // After a bad header or an oversized length the next packet's start is unknown, so the link
      // is given up rather than searched.
      if (!wire::DecodeHeader(p, h) || h.bodyLen > wire::kMaxBody) {
        Count([](Counters& k) { ++k.protocolErrors; });
        return false;
      }
      // The body is still on its way; the header stays in the buffer and is decoded again with the
      // next read.
      if (c.in.size() - off < wire::kHeaderLen + h.bodyLen) break;
      std::string body = c.in.substr(off + wire::kHeaderLen, h.bodyLen);
      off += wire::kHeaderLen + h.bodyLen;
      // Logged before any conversion or handling, so Received() shows the text in the client's own
      // bytes, also for packets that are dropped or refused.
      Log(h, body);
      // A JSON text that is not UTF-8 is read as GB 18030, as the device writes when asked to.
      if (!IsRawBody(h.msgId)) {
        std::string utf8;
        if (!ValidUtf8(body) && Iconv("UTF-8", "GB18030", body, &utf8)) body = utf8;
      }
      Handle(c, h, body);
      if (c.dead) return false;
    }
    // Handled bytes are removed once at the end rather than after each packet, which would move
    // the remaining buffer every time.
    c.in.erase(0, off);
    return true;
  }

  // True means the link is fine, even if packets remain because the socket is full; Run then waits
  // for POLLOUT. False means sending failed for good.
  bool Flush(Conn& c) {
    while (!c.out.empty()) {
      const std::string& f = c.out.front();
      // MSG_NOSIGNAL turns a write to a closed link into an error return. Without it SIGPIPE would
      // end the process by default.
      ssize_t n = send(c.fd, f.data() + c.outOff, f.size() - c.outOff, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
        if (errno == EINTR) continue;
        return false;
      }
      c.outOff += size_t(n);
      c.outBytes -= size_t(n);
      if (c.outOff == f.size()) {
        c.out.pop_front();
        c.outOff = 0;
      }
    }
    return true;
  }

  // Queues behind what is already waiting, so packets keep their order, and tries to send at once.
  // A failure marks the link dead instead of closing it, because callers still hold the reference;
  // loops that send must check c.dead.
  void Send(Conn& c, std::string pkt) {
    if (c.dead) return;
    c.outBytes += pkt.size();
    c.out.push_back(std::move(pkt));
    if (!Flush(c)) c.dead = true;
  }

  void SweepDead() {
    // Closing one link can erase several, so the ids are collected before the first Close.
    std::vector<uint64_t> dead;
    for (auto& [id, c] : conns)
      if (c->dead) dead.push_back(id);
    for (auto id : dead) Close(id);
  }

  // Replies honour the delay and silence switches; media data does not.
  void Reply(Conn& c, std::string pkt) {
    Behaviour b = B();
    if (b.silent) return;
    if (b.gb18030) pkt = InGb18030(std::move(pkt));
    int delay = 0;
    // Without delayOnlyMsgId the delay holds for any request; with it, just for answers to that
    // message.
    if (b.replyDelayMs > 0 && (!b.delayOnlyMsgId || b.delayOnlyMsgId == int(currentRequest))) delay = b.replyDelayMs;
    // A Slow fault replaces the general delay; the two are not added.
    if (faultDelayMs > 0) delay = faultDelayMs;
    if (delay > 0) {
      uint64_t id = c.id;
      // Counted so that Quiet does not report rest while an answer is still held back. The timer
      // looks the link up again by id, as it may have closed by then.
      ++delayedReplies;
      After(delay, [this, id, p = std::move(pkt)]() mutable {
        --delayedReplies;
        auto it = conns.find(id);
        if (it != conns.end()) Send(*it->second, std::move(p));
      });
      return;
    }
    Send(c, std::move(pkt));
  }

  Header ReplyHeader(const Conn& c, const Header& req, uint16_t id) {
    Header h;
    h.session = c.session;
    // The sum is unsigned, so a negative offset works by wrapping: sequence 5 with offset -1
    // answers as 4.
    h.seq = req.seq + uint32_t(B().replySeqOffset);
    h.channel = req.channel;
    h.msgId = id;
    return h;
  }

  void ReplyJson(Conn& c, const Header& req, uint16_t id, int ret, const std::string& name,
                 cJSON* extra = nullptr) {
    // Takes over `extra` and frees it. A "Name" already in it is kept, while "Ret" is added here,
    // so the caller must not put one in.
    cJSON* o = extra ? extra : cJSON_CreateObject();
    if (!cJSON_GetObjectItemCaseSensitive(o, "Name")) cJSON_AddStringToObject(o, "Name", name.c_str());
    cJSON_AddNumberToObject(o, "Ret", ret);
    Numbers(o);
    std::string pkt = wire::JsonPacket(ReplyHeader(c, req, id), o);
    cJSON_Delete(o);
    Reply(c, std::move(pkt));
  }

  // The answer's numbers in the form the behaviour asks for.
  void Numbers(cJSON* o) {
    const Behaviour b = B();
    // The order matters: the spellings are laid over whatever form was written first, because
    // NumberOf reads hex and decimal texts. The other way round, a plain " 25" would be read as 25
    // and written out again without its blank.
    WriteNumbers(o, b.numberForm, b.numberSeed);
    WriteSpellings(o, b.spellings);
  }

  void Log(const Header& h, const std::string& body) {
    ReceivedPacket r;
    r.msgId = h.msgId;
    r.sessionId = h.session;
    r.seq = h.seq;
    r.channel = h.channel;
    r.endFlag = h.endFlag;
    r.bodyLength = h.bodyLen;
    if (!IsRawBody(h.msgId)) {
      // Texts may arrive with NUL terminators. They are cut from the log, while bodyLength keeps
      // the length given in the header.
      size_t n = body.size();
      while (n && body[n - 1] == '\0') --n;
      r.body = body.substr(0, n);
    }
    {
      std::lock_guard<std::mutex> lock(mu);
      received.push_back(std::move(r));
      if (received.size() > kMaxReceivedLog) received.pop_front();
    }
    cv.notify_all();
  }

  // ---- dispatch -------------------------------------------------------------
  void Handle(Conn& c, const Header& h, const std::string& body) {
    // Dispatches in two steps: log-in, encryption, keep-alive, claims and talk data are taken
    // first, without a session check here. The rest needs a command link whose own session matches
    // the one in the header.
    currentRequest = h.msgId;
    faultDelayMs = 0;
    // The link closes without an answer, but the packet is already in the log.
    if (const int drop = B().dropOnMsgId; drop && drop == int(h.msgId)) {
      c.dead = true;
      return;
    }
    switch (h.msgId) {
      case 1000: return Login(c, h, body);
      case 1010: return EncryptInfo(c, h);
      case 1006: return KeepAlive(c, h);
      case 1413: case 1424: case 1434: return Claim(c, h, body);
      case 1432: return TalkData(c, h, body);
      default: break;
    }
    if (c.role != Role::Command) return;  // media links carry nothing else
    if (!c.session || h.session != c.session || !sessions.count(c.session)) {
      JsonPtr j = wire::ParseBody(body);
      // Refusals, like most answers, use the request's id plus one.
      ReplyJson(c, h, uint16_t(h.msgId + 1), kRetNotLoggedIn, wire::Str(j.get(), "Name"));
      return;
    }
    Session& s = sessions[c.session];
    // Chunks and serial data are split off before the body is parsed, since it is not JSON. They
    // are not counted as commands either.
    if (h.msgId == 1522) return UpgradeChunk(c, s, h, body);
    if (h.msgId == 1572 || h.msgId == 1576) return SerialData(c, s, h, body);
    Count([](Counters& k) { ++k.commands; });
    JsonPtr j = wire::ParseBody(body);
    const std::string name = wire::Str(j.get(), "Name");
    switch (h.msgId) {
      case 1042: case 1020: case 1360: case 1048: case 1470: case 1472:
        return ConfigGet(c, h, name, h.msgId);
      case 1040: return ConfigSet(c, h, j.get(), name);
      case 1440:
        // Message 1440 serves two purposes, and the name in the body tells a file search from a
        // configuration write.
        if (name == "OPFileQuery") return FileQuery(c, h, j.get());
        return ConfigSet(c, h, j.get(), name);
      case 1444: return MinuteMap(c, h, j.get());
      case 1488: return ModifyPassword(c, h, j.get());
      case 1410: case 1420: case 1430: return MediaControl(c, s, h, j.get(), name);
      case 1400: return Ptz(c, h, j.get());
      case 1500:
      case 1502: {
        s.guarded = h.msgId == 1500;
        Count([&](Counters& k) { ++(s.guarded ? k.alarmGuards : k.alarmUnguards); });
        return ReplyJson(c, h, uint16_t(h.msgId + 1), kRetOk, name);
      }
      case 1560: return Snapshot(c, h);
      case 2012:
        if (name == "OPConsumerProCmd") return PeripheralCommand(c, h, j.get(), name);
        return ReplyJson(c, h, 2013, kRetOk, name);
      case 2000: case 2016: return VersionQuery(c, h, j.get(), name);
      case 1520: case 2002: case 2018: return UpgradeRequest(c, s, h, j.get());
      case 1578: {
        const cJSON* o = cJSON_GetObjectItemCaseSensitive(j.get(), "OPTrans");
        int port = wire::Str(o, "CommName") == "RS232" ? 0 : 1;
        if (wire::Str(o, "Action") == "Stop") s.serialPorts.erase(port);
        else s.serialPorts.insert(port);
        return ReplyJson(c, h, 1579, kRetOk, name);
      }
      default:
        if (name == "OPCompressPic") return Picture(c, h, name);
        // A command without a handler is answered as accepted, so a client does not stall on
        // messages the simulator does not model.
        return ReplyJson(c, h, uint16_t(h.msgId + 1), kRetOk, name);
    }
  }

  // A listed firmware (2000) or the cloud's answer (2016), as the behaviour sets them.
  void VersionQuery(Conn& c, const Header& h, const cJSON*, const std::string& name) {
    Count([](Counters& k) { ++k.versionQueries; });
    Behaviour b = B();
    cJSON* o = cJSON_CreateObject();
    cJSON_AddStringToObject(o, "Name", name.c_str());
    if (h.msgId == 2000) {
      // A list text that does not parse is sent as an empty list, while an unreadable versionRep
      // is left out of the answer altogether.
      cJSON* list = cJSON_Parse(b.versionList.c_str());
      cJSON_AddItemToObject(o, "OPVersionList", list ? list : cJSON_CreateArray());
    } else if (!b.versionRep.empty()) {
      if (cJSON* rep = cJSON_Parse(b.versionRep.c_str())) cJSON_AddItemToObject(o, "OPVersionRep", rep);
    }
    ReplyJson(c, h, uint16_t(h.msgId + 1), kRetOk, name, o);
  }

  // A compressed picture: the snapshot JPEG as a raw body.
  void Picture(Conn& c, const Header& h, const std::string& name) {
    Behaviour b = B();
    // A refusal is JSON, a success is the bare JPEG bytes under the same message id.
    if (b.pictureRet != kRetOk) return ReplyJson(c, h, uint16_t(h.msgId + 1), b.pictureRet, name);
    Count([](Counters& k) { ++k.pictures; });
    Reply(c, wire::Packet(ReplyHeader(c, h, uint16_t(h.msgId + 1)), clip->jpeg.data(), clip->jpeg.size()));
  }

  // Wireless peripherals ("Consumer.AddedAlarmDev"): rename, delete and pairing. The body is
  // read as JSON, so any spacing of it is taken.
  void PeripheralCommand(Conn& c, const Header& h, const cJSON* j, const std::string& name) {
    const cJSON* o = cJSON_GetObjectItemCaseSensitive(j, "OPConsumerProCmd");
    const std::string cmd = wire::Str(o, "Cmd"), arg1 = wire::Str(o, "Arg1"), arg2 = wire::Str(o, "Arg2");
    int ret = kRetOk;
    {
      // Parsing, changing and storing happen under one lock, so a SetConfig from another thread
      // cannot slip in between and be lost.
      std::lock_guard<std::mutex> lock(mu);
      cJSON* cfg = cJSON_Parse(config["Consumer.AddedAlarmDev"].c_str());
      if (!cfg) cfg = cJSON_CreateObject();
      cJSON* list = cJSON_GetObjectItemCaseSensitive(cfg, "ConsumerAlarmDevList");
      // A record that lacks the list, or has something else in its place, gets an empty one, so
      // the commands below can rely on an array.
      if (!cJSON_IsArray(list)) {
        cJSON_DeleteItemFromObject(cfg, "ConsumerAlarmDevList");
        list = cJSON_AddArrayToObject(cfg, "ConsumerAlarmDevList");
      }
      // Gives the position that cJSON's list functions take, or -1 if no device has that id.
      auto find = [&](const std::string& id) -> int {
        int i = 0;
        for (cJSON* e = list->child; e; e = e->next, ++i)
          if (wire::Str(e, "DevID") == id) return i;
        return -1;
      };
      if (cmd == "ChangeDevName" || cmd == "DeleteDev") {
        const int i = find(arg1);
        if (i < 0) ret = 607;
        else if (cmd == "DeleteDev") cJSON_DeleteItemFromArray(list, i);
        else cJSON_ReplaceItemInObjectCaseSensitive(cJSON_GetArrayItem(list, i), "DevName", cJSON_CreateString(arg2.c_str()));
      } else if (cmd == "StartAddDev") {
        cJSON* e = cJSON_CreateObject();
        char id[16];
        // On an empty list the first pairing gives "0x00001000" and the next, with one entry and
        // one earlier pairing, "0x00001002". The counter has already moved on when the name is
        // made, so these two are called dev1 and dev2.
        std::snprintf(id, sizeof id, "0x%08X", 0x1000 + cJSON_GetArraySize(list) + peripheralsPaired++);
        cJSON_AddStringToObject(e, "DevID", id);
        cJSON_AddStringToObject(e, "DevName", ("dev" + std::to_string(peripheralsPaired)).c_str());
        cJSON_AddStringToObject(e, "DevType", arg1.c_str());
        cJSON_AddItemToArray(list, e);
      }
      char* text = cJSON_PrintUnformatted(cfg);
      config["Consumer.AddedAlarmDev"] = text ? text : "{}";
      cJSON_free(text);
      cJSON_Delete(cfg);
    }
    // Sent after the lock is released: ReplyJson calls B(), which locks mu again and would hang.
    ReplyJson(c, h, 2013, ret, name);
  }

  // ---- login and keep-alive -------------------------------------------------
  void Login(Conn& c, const Header& h, const std::string& body) {
    c.role = Role::Command;
    Behaviour b = B();
    JsonPtr j = wire::ParseBody(body);
    std::string u = wire::Str(j.get(), "UserName");
    std::string p = wire::Str(j.get(), "PassWord");
    bool viaRsa = false;
    int ret = kRetOk;
    // RSA fields are the ciphertext in hex, as long as the modulus.
    // Hex of a big number drops leading zero bytes, so allow a few digits less.
    const size_t cipherHex = size_t(rsa.Bits() / 4) - 8;
    if (IsHex(u) && u.size() >= cipherHex && IsHex(p) && p.size() >= cipherHex) {
      std::string pu, pp;
      if (rsa.DecryptHex(u, pu) && rsa.DecryptHex(p, pp)) {
        u = pu;
        p = pp;
        viaRsa = true;
      } else {
        // Fields that look encrypted but do not decrypt are refused as a wrong password, unless
        // one of the switches below sets another code.
        ret = kRetBadPassword;
      }
    }
    std::string wantUser, wantHash;
    {
      std::lock_guard<std::mutex> lock(mu);
      wantUser = user;
      wantHash = passHash;
    }
    // The order ranks the refusals: a forced code first, then the encoding, then the user name,
    // then the password. Each later test runs just while no earlier one has refused.
    if (b.loginRefuseRet) ret = b.loginRefuseRet;
    else if (b.refuseEncoding || (b.requireRsa && !viaRsa)) ret = kRetEncoding;
    else if (ret == kRetOk && u != wantUser) ret = kRetNoUser;
    else if (ret == kRetOk && p != wantHash) ret = kRetBadPassword;
    if (ret != kRetOk) {
      Count([](Counters& k) { ++k.loginsRefused; });
      // The link stays open but holds no session, so commands sent on it are answered as not
      // logged in until a login succeeds.
      c.session = 0;
      ReplyJson(c, h, 1001, ret, "");
      return;
    }
    // A second login on the same link replaces its session with a new id.
    if (c.session) sessions.erase(c.session);
    Session s;
    s.id = nextSession++;
    s.cmdConn = c.id;
    s.rsa = viaRsa;
    c.session = s.id;
    sessions[s.id] = s;
    // A device that ends its sessions after a while.
    if (b.closeSessionAfterMs > 0)
      After(b.closeSessionAfterMs, [this, conn = c.id, sid = s.id] { EndSession(conn, sid); });
    Count([&](Counters& k) {
      ++k.logins;
      if (viaRsa) ++k.rsaLogins;
    });
    cJSON* o = cJSON_CreateObject();
    cJSON_AddStringToObject(o, "Name", "");
    cJSON_AddNumberToObject(o, "AliveInterval", 20);
    // `raw` is any JSON text, so the count can go out as a text, a list or a number. Left empty or
    // unreadable, the default number is sent.
    auto count = [&](const char* name, const std::string& raw, int dflt) {
      cJSON* v = raw.empty() ? nullptr : cJSON_Parse(raw.c_str());
      cJSON_AddItemToObject(o, name, v ? v : cJSON_CreateNumber(dflt));
    };
    count("ChannelNum", b.loginChannelNum, opt.channels);
    cJSON_AddStringToObject(o, "DeviceType ", opt.deviceType.c_str());
    count("ExtraChannel", b.loginExtraChannel, 0);
    cJSON_AddBoolToObject(o, "DataUseAES", false);
    // A hostile device's login reply: many members a logger would have to mask.
    for (int i = 0, size = 0; size < b.loginPadBytes; i++) {
      std::string name = "PassWord" + std::to_string(i);
      cJSON_AddStringToObject(o, name.c_str(), "not-a-real-secret");
      size += (int)name.size() + 30;  // as printed: tab, quotes, colon, value, comma, newline
    }
    ReplyJson(c, h, 1001, kRetOk, "", o);
  }

  void EncryptInfo(Conn& c, const Header& h) {
    c.role = Role::Command;
    Count([](Counters& k) { ++k.encryptInfoRequests; });
    Behaviour b = B();
    cJSON* o = cJSON_CreateObject();
    cJSON_AddStringToObject(o, "Name", "");
    // When the answer is a refusal, the algorithm, key and bit count are left out.
    if (b.encryptInfoRet == kRetOk) {
      std::string key = rsa.PublicText();
      // Takes every comma out of the key text, which leaves one unbroken run of characters.
      if (b.badPublicKey) key.erase(std::remove(key.begin(), key.end(), ','), key.end());
      cJSON_AddStringToObject(o, "EncryptAlgo", "RSA_V1.5");
      cJSON_AddStringToObject(o, "PublicKey", key.c_str());
      cJSON_AddNumberToObject(o, "Bits", rsa.Bits());
    }
    ReplyJson(c, h, 1011, b.encryptInfoRet, "", o);
  }

  void KeepAlive(Conn& c, const Header& h) {
    Count([](Counters& k) { ++k.keepAlives; });
    if (!B().answerKeepAlive) return;
    // An unknown session gets an error answer here, unlike the switch above, which leaves the
    // request without any reply.
    bool ok = c.session && h.session == c.session && sessions.count(c.session);
    ReplyJson(c, h, 1007, ok ? kRetOk : kRetNotLoggedIn, "KeepAlive");
  }

  // ---- reply faults ---------------------------------------------------------
  // The rule for a request kind and name: of the name, of the plain name of "X.[n]", of every
  // name, then the shorthands.
  ReplyFault FaultFor(ReplyKind k, const std::string& name) const {
    // For "Record.[0]" the rules are tried under "Record.[0]", then "Record", then the empty name.
    // The pointers lead into the local copy b, which is why the result is returned by value.
    const Behaviour b = B();
    auto find = [&](const std::string& n) -> const ReplyFault* {
      for (const auto& r : b.replyFaults)
        if (r.request == k && r.name == n && r.fault.kind != Fault::Off) return &r.fault;
      return nullptr;
    };
    const ReplyFault* f = find(name);
    if (!f) {
      auto dot = name.rfind(".[");
      if (dot != std::string::npos) f = find(name.substr(0, dot));
    }
    if (!f && !name.empty()) f = find("");
    if (f) return *f;
    ReplyFault s;
    // The older single switches speak just when no rule matched. configListLimit 2, for instance,
    // acts as a ShortList fault that keeps two entries.
    if (k == ReplyKind::ConfigRead && b.configWithoutValues) s.kind = Fault::Missing;
    else if (k == ReplyKind::ConfigRead && b.configListLimit >= 0) s.kind = Fault::ShortList, s.count = b.configListLimit;
    else if (k == ReplyKind::MinuteMap && b.minuteMapBytes >= 0) s.kind = Fault::ShortList, s.count = b.minuteMapBytes;
    return s;
  }

  // What a fault does before any answer is made: counts it, cuts the link (true: the request
  // ends here) or makes the answer wait.
  bool FaultBefore(Conn& c, const ReplyFault& f) {
    // Call it once per request before answering, and return at once on true: the link is already
    // marked dead.
    if (f.kind == Fault::Off) return false;
    Count([](Counters& k) { ++k.faultsServed; });
    if (f.kind == Fault::Cut) {
      c.dead = true;
      return true;
    }
    // Reply picks this up for the answers to the current request, and Handle clears it for the
    // next one.
    if (f.kind == Fault::Slow) faultDelayMs = f.ms;
    return false;
  }

  // Sends an answer object (its "Ret" 100 unless it has one, or unless addRet is false), with
  // a NaN or cut fault applied to its text.
  void ReplyObject(Conn& c, const Header& req, uint16_t id, cJSON* o, Fault kind, bool addRet = true) {
    // Takes over o and frees it. A member "Ret" that is null or spoiled counts as present, so the
    // plain 100 is not added next to it.
    if (addRet && !cJSON_GetObjectItemCaseSensitive(o, "Ret")) cJSON_AddNumberToObject(o, "Ret", kRetOk);
    // A spoiled answer had its numbers written before the fault spoiled them.
    if (kind == Fault::Off) Numbers(o);
    if (kind == Fault::NaN || kind == Fault::NotJson) {
      // This branch prints the text itself instead of going through JsonPacket, so it has to set
      // the session member by hand.
      cJSON_DeleteItemFromObjectCaseSensitive(o, "SessionID");
      cJSON_AddStringToObject(o, "SessionID", wire::SessionText(c.session).c_str());
      std::string t = FaultText(o, kind);
      t.push_back('\0');
      Reply(c, wire::Packet(ReplyHeader(c, req, id), t.data(), t.size()));
    } else {
      Reply(c, wire::JsonPacket(ReplyHeader(c, req, id), o));
    }
    cJSON_Delete(o);
  }

  void ReplyText(Conn& c, const Header& req, uint16_t id, std::string text) {
    // An empty text is sent as a body of length 0, without even the terminator.
    if (!text.empty()) text.push_back('\0');
    Reply(c, wire::Packet(ReplyHeader(c, req, id), text.data(), text.size()));
  }

  // An answer that carries only its "Ret" (writes, PTZ), spoiled; false when the fault leaves
  // it whole.
  bool ReplyRetFault(Conn& c, const Header& h, uint16_t id, const std::string& name, const ReplyFault& f) {
    // The first switch sorts out which faults apply: Off, Slow, ShortList and Cut have nothing to
    // spoil here, and false lets the caller send its normal answer. The second builds the spoiled
    // "Ret".
    switch (f.kind) {
      case Fault::EmptyObject: ReplyText(c, h, id, "{}"); return true;
      case Fault::EmptyList: ReplyText(c, h, id, "[]"); return true;
      case Fault::Missing: case Fault::Null: case Fault::EmptyString: case Fault::WrongType:
      case Fault::OutOfRange: case Fault::NaN: case Fault::NotJson: case Fault::Refused: break;
      default: return false;
    }
    cJSON* o = cJSON_CreateObject();
    cJSON_AddStringToObject(o, "Name", name.c_str());
    switch (f.kind) {
      case Fault::Null: cJSON_AddNullToObject(o, "Ret"); break;
      case Fault::EmptyString: cJSON_AddStringToObject(o, "Ret", ""); break;
      case Fault::WrongType: cJSON_AddTrueToObject(o, "Ret"); break;
      case Fault::OutOfRange: cJSON_AddNumberToObject(o, "Ret", -100); break;
      case Fault::NaN: cJSON_AddStringToObject(o, "Ret", kNaNMark); break;
      case Fault::Refused: cJSON_AddNumberToObject(o, "Ret", f.ret); break;
      default: break;
    }
    // With Missing no "Ret" may be filled in. NotJson came through without one, gets the usual 100
    // and is then cut in half.
    ReplyObject(c, h, id, o, f.kind, f.kind != Fault::Missing);
    return true;
  }

  // ---- configuration --------------------------------------------------------
  std::string ConfigValue(const std::string& name) {
    // Returns an empty text for a name that is not kept; a kept record is JSON text and therefore
    // not empty.
    std::lock_guard<std::mutex> lock(mu);
    auto it = config.find(name);
    return it == config.end() ? std::string() : it->second;
  }

  // Looks in this order: a fixed raw reply, then a fault, then the store. A raw reply goes out as
  // given, with neither faults nor number forms applied.
  void ConfigGet(Conn& c, const Header& h, const std::string& name, uint16_t id) {
    Count([](Counters& k) { ++k.configGets; });
    std::string key = name;
    // Users and authorities have message ids of their own and are found by id, whatever name the
    // request gives.
    if (id == 1472) key = "Users";
    if (id == 1470) key = "AuthorityList";
    {
      std::string body;
      {
        std::lock_guard<std::mutex> lock(mu);
        auto raw = rawReplies.find(key);
        auto dot = key.rfind(".[");
        // A raw reply set for "X" also answers "X.[0]", unless that name has a reply of its own.
        if (raw == rawReplies.end() && dot != std::string::npos) raw = rawReplies.find(key.substr(0, dot));
        if (raw != rawReplies.end()) body = raw->second;
      }
      if (!body.empty()) {
        body.push_back('\0');
        Reply(c, wire::Packet(ReplyHeader(c, h, uint16_t(id + 1)), body.data(), body.size()));
        return;
      }
    }
    const ReplyFault f = FaultFor(ReplyKind::ConfigRead, key);
    if (FaultBefore(c, f)) return;
    if (f.kind == Fault::Refused) return ReplyJson(c, h, uint16_t(id + 1), f.ret, key);
    // "SystemInfo.[3]": a device-wide record asked for one channel.
    std::string value = ConfigValue(key);
    if (value.empty()) {
      auto dot = key.rfind(".[");
      if (dot != std::string::npos) value = ConfigValue(key.substr(0, dot));
    }
    cJSON* v = value.empty() ? nullptr : cJSON_Parse(value.c_str());
    // Faults that take the values away answer so for any name, kept or not.
    const bool noValues = f.kind == Fault::Missing || f.kind == Fault::Null || f.kind == Fault::EmptyObject ||
                          f.kind == Fault::EmptyList || f.kind == Fault::EmptyString;
    if (!v && !noValues) {
      ReplyJson(c, h, uint16_t(id + 1), kRetNoConfig, name);
      return;
    }
    cJSON* o = cJSON_CreateObject();
    cJSON_AddStringToObject(o, "Name", key.c_str());
    // o now owns the value. A null fills the gap when nothing is kept, which happens here just for
    // faults that replace or delete it anyway.
    cJSON_AddItemToObject(o, key.c_str(), v ? v : cJSON_CreateNull());
    if (f.kind != Fault::Off) {
      // "Ret" is added early so that it gets the same number form as in an unspoiled answer.
      // Numbers must run before SpoilValue, or it would rewrite the wrong values.
      if (!cJSON_GetObjectItemCaseSensitive(o, "Ret")) cJSON_AddNumberToObject(o, "Ret", kRetOk);
      Numbers(o);
    }
    SpoilValue(o, key.c_str(), f, opt.channels);
    ReplyObject(c, h, uint16_t(id + 1), o, f.kind);
  }

  // A written record kept under its name.
  void Store(const std::string& name, const cJSON* v) {
    char* text = cJSON_PrintUnformatted(v);
    {
      std::lock_guard<std::mutex> lock(mu);
      // "X.[n]" of a device-wide list "X" replaces its element n, as a device's per-channel
      // write of a list it keeps whole.
      bool patched = false;
      auto dot = name.rfind(".[");
      // Patching is for names the store does not have. A write to "Simplify.Encode.[1]" finds the
      // list "Simplify.Encode", reads index 1 and replaces the second entry. If there is no such
      // list, or the index lies outside it, the value is kept under the full name.
      if (!config.count(name) && dot != std::string::npos && name.back() == ']') {
        auto base = config.find(name.substr(0, dot));
        int n = std::atoi(name.c_str() + dot + 2);
        cJSON* list = base == config.end() ? nullptr : cJSON_Parse(base->second.c_str());
        if (list && cJSON_IsArray(list) && n >= 0 && n < cJSON_GetArraySize(list)) {
          // A duplicate goes in because v belongs to the request, which frees it later.
          cJSON_ReplaceItemInArray(list, n, cJSON_Duplicate(v, 1));
          char* whole = cJSON_PrintUnformatted(list);
          if (whole) base->second = whole, patched = true;
          cJSON_free(whole);
        }
        cJSON_Delete(list);
      }
      if (!patched) config[name] = text ? text : "null";
    }
    cJSON_free(text);
  }

  void ConfigSet(Conn& c, const Header& h, const cJSON* j, const std::string& name) {
    {
      std::string body;
      {
        std::lock_guard<std::mutex> lock(mu);
        auto raw = rawWriteReplies.find(name);
        if (raw != rawWriteReplies.end()) body = raw->second;
      }
      // A device that answers a write with bytes of its own has stored nothing.
      if (!body.empty()) {
        body.push_back('\0');
        Reply(c, wire::Packet(ReplyHeader(c, h, uint16_t(h.msgId + 1)), body.data(), body.size()));
        return;
      }
    }
    // The device takes what it is sent, whatever becomes of its answer: a write whose answer the
    // switch spoils (or whose link it cuts) is stored all the same, so a client that sends what it
    // should not is seen in the store. Only a refusal stores nothing.
    const ReplyFault f = FaultFor(ReplyKind::ConfigWrite, name);
    // The record is expected under the very name that "Name" gives. A write without it is answered
    // with 607 and stores nothing.
    const cJSON* v = name.empty() ? nullptr : cJSON_GetObjectItemCaseSensitive(j, name.c_str());
    if (v && f.kind != Fault::Refused) Store(name, v);
    if (FaultBefore(c, f) || ReplyRetFault(c, h, uint16_t(h.msgId + 1), name, f)) return;
    if (!v) {
      ReplyJson(c, h, uint16_t(h.msgId + 1), kRetNoConfig, name);
      return;
    }
    // Counts writes that got the normal answer. One whose answer a fault spoiled or cut returned
    // above, although it was stored.
    Count([](Counters& k) { ++k.configSets; });
    ReplyJson(c, h, uint16_t(h.msgId + 1), kRetOk, name);
  }

  void ModifyPassword(Conn& c, const Header& h, const cJSON* j) {
    int ret = kRetOk;
    {
      std::lock_guard<std::mutex> lock(mu);
      // Old and new passwords arrive as hashes and are compared as texts. A change affects later
      // logins; sessions already open stay valid.
      if (wire::Str(j, "UserName") != user) ret = kRetNoUser;
      else if (wire::Str(j, "PassWord") != passHash) ret = kRetBadPassword;
      else passHash = wire::Str(j, "NewPassWord");
    }
    ReplyJson(c, h, 1489, ret, "ModifyPassword");
  }

  // ---- records --------------------------------------------------------------
  void FileQuery(Conn& c, const Header& h, const cJSON* j) {
    Count([](Counters& k) { ++k.fileQueries; });
    const ReplyFault f = FaultFor(ReplyKind::FileQuery, "");
    if (FaultBefore(c, f)) return;
    if (f.kind == Fault::Refused) return ReplyJson(c, h, 1441, f.ret, "OPFileQuery");
    const cJSON* q = cJSON_GetObjectItemCaseSensitive(j, "OPFileQuery");
    time_t from = ParseTimeText(wire::Str(q, "BeginTime"));
    time_t to = ParseTimeText(wire::Str(q, "EndTime"));
    int ch = wire::Int(q, "Channel", 0);
    cJSON* o = cJSON_CreateObject();
    cJSON_AddStringToObject(o, "Name", "OPFileQuery");
    cJSON* arr = nullptr;
    int listed = 0;
    for (const auto& r : recs) {
      // Recordings exist for channel 0 alone. Both ends of the span count, so a file that ends at
      // 10:01:00 is still found by a search beginning at 10:01:00.
      if (ch != 0 || r.info.end < from || r.info.begin > to) continue;
      // At most one page of files is sent; 0 means no limit. Just files that match the span are
      // counted.
      if (opt.fileQueryPage > 0 && listed++ >= opt.fileQueryPage) break;
      // The list is made with the first hit, so a search without hits answers without an
      // "OPFileQuery" member.
      if (!arr) arr = cJSON_AddArrayToObject(o, "OPFileQuery");
      cJSON* e = cJSON_CreateObject();
      cJSON_AddStringToObject(e, "BeginTime", TimeText(r.info.begin).c_str());
      cJSON_AddStringToObject(e, "DiskNo", "0");
      cJSON_AddStringToObject(e, "EndTime", TimeText(r.info.end).c_str());
      // Rounded up, so a file of 1025 bytes is listed as 2 KB, "0x00000002".
      char len[24];
      // Devices list a file's length in KB.
      std::snprintf(len, sizeof len, "0x%08X", unsigned((r.info.bytes + 1023) / 1024));
      cJSON_AddStringToObject(e, "FileLength", len);
      cJSON_AddStringToObject(e, "FileName", r.info.fileName.c_str());
      cJSON_AddStringToObject(e, "SerialNo", "0");
      cJSON_AddItemToArray(arr, e);
    }
    if (f.kind != Fault::Off) {
      cJSON_AddNumberToObject(o, "Ret", kRetOk);
      Numbers(o);
    }
    if (f.kind == Fault::Missing) {
      // The files without their names.
      for (cJSON* e = arr ? arr->child : nullptr; e; e = e->next) cJSON_DeleteItemFromObjectCaseSensitive(e, "FileName");
    } else if (f.kind == Fault::NaN) {
      // Marks the first text of the first file, which is its "BeginTime".
      if (arr && arr->child) MarkNaN(arr->child, false);
    } else if (f.kind != Fault::ShortList) {  // nothing a client could tell from a shorter day
      SpoilValue(o, "OPFileQuery", f, opt.channels);
    }
    ReplyObject(c, h, 1441, o, f.kind);
  }

  // Answers with a binary map of one day, one half byte per minute. Faults that replace the map
  // are answered first, and those that change its size or form are applied to the finished map.
  void MinuteMap(Conn& c, const Header& h, const cJSON* j) {
    Count([](Counters& k) { ++k.fileQueries; });
    const ReplyFault f = FaultFor(ReplyKind::MinuteMap, "");
    if (FaultBefore(c, f)) return;
    // Answers that hold no map: a refusal, a plain text, JSON in its place.
    auto json = [&](cJSON* member) {
      cJSON* o = cJSON_CreateObject();
      cJSON_AddStringToObject(o, "Name", "OPFileQuery");
      if (member) cJSON_AddItemToObject(o, "OPFileQuery", member);
      ReplyObject(c, h, 1445, o, f.kind);
    };
    switch (f.kind) {
      case Fault::Refused: return ReplyJson(c, h, 1445, f.ret, "OPFileQuery");
      case Fault::NotJson: return ReplyText(c, h, 1445, "ERROR 500 minute map");
      case Fault::Missing: return json(nullptr);
      case Fault::Null: return json(cJSON_CreateNull());
      case Fault::EmptyObject: return ReplyText(c, h, 1445, "{}");
      case Fault::EmptyList: return ReplyText(c, h, 1445, "[]");
      case Fault::EmptyString: return ReplyText(c, h, 1445, "");
      case Fault::NaN: return json(cJSON_CreateString(kNaNMark));
      default: break;
    }
    const cJSON* q = cJSON_GetObjectItemCaseSensitive(j, "OPFileQuery");
    time_t from = ParseTimeText(wire::Str(q, "BeginTime"));
    // 728 bytes: two 32-bit words, then 720 bytes for the day's 1440 minutes at two per byte.
    std::string block(4 + 724, '\0');
    auto* b = reinterpret_cast<uint8_t*>(block.data());
    wire::PutU32(b, 1);
    wire::PutU32(b + 4, 0);
    struct tm day {};
    localtime_r(&from, &day);
    // Local midnight of the day the search begins. mktime is used rather than arithmetic on
    // seconds so that days with a clock change come out right.
    day.tm_hour = day.tm_min = day.tm_sec = 0;
    day.tm_isdst = -1;
    const time_t dayStart = mktime(&day);
    // "LowChannel" and "HighChannel" are bit masks (bit n: channel n, and channel 32 + n); the
    // recordings are channel 0's, so only bit 0 of the low mask finds them.
    const bool channel0 = (uint32_t(wire::Int(q, "LowChannel", 0)) & 1u) != 0;
    for (const auto& r : recs) {
      if (!channel0) break;
      // Starts at the full minute in which the recording begins, so a minute covered in part is
      // marked. A file from 10:00:30 to 10:01:30 marks minutes 600 and 601.
      for (time_t t = r.info.begin - (r.info.begin - dayStart) % 60; t < r.info.end; t += 60) {
        long m = long((t - dayStart) / 60);
        if (m < 0 || m >= 1440) continue;
        // Even minutes take the low half of the byte and odd ones the high half. Minutes 600 and
        // 601 share byte 8 + 300 = 308, which becomes 0x11.
        uint8_t& cell = b[8 + m / 2];
        cell |= (m % 2) ? 0x10 : 0x01;
      }
    }
    // Without a count half the map is sent, 364 of 728 bytes.
    if (f.kind == Fault::ShortList) block.resize(size_t(f.count >= 0 ? f.count : 364), '\0');
    if (f.kind == Fault::OutOfRange) block.resize(23172 + 4, '\0');  // longer than any map
    if (f.kind == Fault::WrongType) {  // the map as a JSON text
      std::string hex;
      for (unsigned char b : block) hex += "0123456789ABCDEF"[b >> 4], hex += "0123456789ABCDEF"[b & 15];
      return json(cJSON_CreateString(hex.c_str()));
    }
    Reply(c, wire::Packet(ReplyHeader(c, h, 1445), block.data(), block.size()));
  }

  // Tries an exact file name, then the recording that contains the time, then the first that
  // begins after it. A time in the gap between two files therefore gives the later one, which
  // depends on recs being in ascending order. Null when nothing fits.
  const RecFile* FindRec(const std::string& file, time_t at) const {
    for (const auto& r : recs)
      if (!file.empty() && r.info.fileName == file) return &r;
    for (const auto& r : recs)
      if (at && at >= r.info.begin && at < r.info.end) return &r;
    for (const auto& r : recs)
      if (at && at < r.info.begin) return &r;
    return nullptr;
  }

  // Puts a stream at recording `rec`, from `at` (its key frame at or before it; 0: the start)
  // up to the stream's span end (0: the whole recording).
  void PlaceInRecording(Stream& st, int rec, time_t at) const {
    // Sets frame, end and offset together, because playback reads the frame and downloads read the
    // offset. st.spanEnd must be filled in before the call.
    const RecFile& r = recs[size_t(rec)];
    st.rec = rec;
    int64_t f = at > r.info.begin ? int64_t(at - r.info.begin) * opt.fps : 0;
    // Steps back to the start of the key-frame group. At 25 fps with groups of 50, a start 3 s in
    // is frame 75 and becomes frame 50, from which a decoder can begin.
    st.frame = std::clamp<int64_t>(f - f % std::max(opt.gop, 1), 0, r.info.frames);
    st.endFrame = r.info.frames;
    // A span that ends inside this recording ends the stream there, but not before its start
    // frame. Later files of a span go through the same test.
    if (st.spanEnd && st.spanEnd < r.info.end)
      st.endFrame = std::clamp<int64_t>(int64_t(st.spanEnd - r.info.begin) * opt.fps, st.frame, r.info.frames);
    st.offset = r.unitOffsets[size_t(st.frame)];
  }

  // A by-time stream goes on with the next recording that begins before its end time, as a
  // device reads its disk across files; false when none is left.
  bool NextRecording(Stream& st) const {
    // A stream without an end time stays within its one file.
    const size_t next = size_t(st.rec) + 1;
    if (!st.spanEnd || next >= recs.size() || recs[next].info.begin >= st.spanEnd) return false;
    PlaceInRecording(st, int(next), 0);
    return true;
  }

  // ---- media ----------------------------------------------------------------
  void Claim(Conn& c, const Header& h, const std::string& body) {
    Behaviour b = B();
    Count([](Counters& k) { ++k.claims; });
    // The request is counted but gets no answer, and the link does not take on a media role.
    if (!b.answerClaims) return;
    // A media side that is down answers no claim of its session.
    if (auto sit = sessions.find(h.session); sit != sessions.end() && Clock::now() < sit->second.mediaDownUntil) return;
    JsonPtr j = wire::ParseBody(body);
    const std::string name = wire::Str(j.get(), "Name");
    const cJSON* op = cJSON_GetObjectItemCaseSensitive(j.get(), name.c_str());
    const cJSON* par = cJSON_GetObjectItemCaseSensitive(op, "Parameter");
    int ret = b.claimRet;
    // An unknown session overrides the configured code. The link changes its role and session
    // below just on success.
    if (!sessions.count(h.session)) ret = kRetNotLoggedIn;
    if (ret == kRetOk) {
      c.role = h.msgId == 1413 ? Role::Live : h.msgId == 1424 ? Role::Record : Role::Talk;
      c.session = h.session;
      // Just live claims name the channel in their parameters; the other kinds take it from the
      // header.
      c.claimChannel = h.msgId == 1413 ? wire::Int(par, "Channel", h.channel) : h.channel;
      c.claimFile = wire::Str(par, "FileName");
    }
    Header rh = ReplyHeader(c, h, uint16_t(h.msgId + 1));
    // On a refusal the link has not taken on the asked session, so the header repeats the one from
    // the request.
    rh.session = h.session;
    cJSON* o = cJSON_CreateObject();
    cJSON_AddStringToObject(o, "Name", name.c_str());
    cJSON_AddNumberToObject(o, "Ret", ret);
    std::string pkt = wire::JsonPacket(rh, o);
    cJSON_Delete(o);
    // Sent directly, so reply delays do not hold back claims; the silent switch has to be checked
    // here for that reason.
    if (!b.silent) Send(c, std::move(pkt));
  }

  // Finds the claimed link a stream should use, or null. Live links must match the channel. For
  // recordings a link claimed for the same file comes first, then the first free one.
  Conn* FindMediaConn(uint32_t session, Role role, int channel, const std::string& file, bool download) {
    Conn* any = nullptr;
    for (auto& [id, mc] : conns) {
      if (mc->session != session || mc->role != role) continue;
      if (role == Role::Live && mc->claimChannel != channel) continue;
      if (role == Role::Record) {
        // A link that is busy with a download does not take a playback, nor the other way round. A
        // running playback link may carry further channels, while a busy download link is passed
        // over.
        if (mc->recordBusy && mc->recordIsDownload != download) continue;
        if (!download && mc->recordBusy) return mc.get();  // playback link shared by channels
        if (mc->recordBusy) continue;
        if (!file.empty() && mc->claimFile == file) return mc.get();
      }
      if (!any) any = mc.get();
    }
    return any;
  }

  void StopStreams(uint32_t session, int kind, int channel) {
    for (auto it = streams.begin(); it != streams.end();) {
      const Stream& s = it->second;
      // Live and playback streams are stopped on the given channel alone; downloads and talk are
      // stopped for the whole session. No end packet is sent.
      if (s.session == session && s.kind == kind && (kind != kLive && kind != kPlayback ? true : s.channel == channel))
        it = streams.erase(it);
      else
        ++it;
    }
  }

  void MediaControl(Conn& c, Session& s, const Header& h, const cJSON* j, const std::string& name) {
    Behaviour b = B();
    const cJSON* op = cJSON_GetObjectItemCaseSensitive(j, name.c_str());
    const cJSON* par = cJSON_GetObjectItemCaseSensitive(op, "Parameter");
    const std::string action = wire::Str(op, "Action");
    const uint16_t replyId = uint16_t(h.msgId + 1);
    const int channel = h.msgId == 1410 ? wire::Int(par, "Channel", h.channel) : h.channel;
    // Answers OK even when no such stream was running, so a repeated stop does no harm.
    auto stop = [&](int kind) {
      Count([](Counters& k) { ++k.mediaStops; });
      StopStreams(s.id, kind, channel);
      if (kind == kTalk) s.talkOpen = false;
      ReplyJson(c, h, replyId, kRetOk, name);
    };
    if (h.msgId == 1410) {
      if (action == "Stop") return stop(kLive);
      if (action == "Claim") return ReplyJson(c, h, replyId, kRetOk, name);
      if (action != "Start") return ReplyJson(c, h, replyId, kRetOk, name);
      // A configured refusal comes before the search for a link. If there is none for the channel,
      // the answer is "not logged in".
      Conn* mc = b.mediaStartRet == kRetOk ? FindMediaConn(s.id, Role::Live, channel, "", false) : nullptr;
      if (!mc) return ReplyJson(c, h, replyId, b.mediaStartRet == kRetOk ? kRetNotLoggedIn : b.mediaStartRet, name);
      // A second start on a channel replaces the running stream instead of doubling its frames.
      StopStreams(s.id, kLive, channel);
      Stream st;
      st.kind = kLive;
      st.channel = uint8_t(channel);
      // This just schedules the stream. The first frame goes out in a later pass of the loop,
      // after the answer below has been passed to Reply.
      StartStream(*mc, s, st);
      return ReplyJson(c, h, replyId, kRetOk, name);
    }
    if (h.msgId == 1430) {
      if (action == "Stop") return stop(kTalk);
      if (action != "Start") return ReplyJson(c, h, replyId, kRetOk, name);
      Conn* mc = b.mediaStartRet == kRetOk ? FindMediaConn(s.id, Role::Talk, 0, "", false) : nullptr;
      if (!mc) return ReplyJson(c, h, replyId, b.mediaStartRet == kRetOk ? kRetNotLoggedIn : b.mediaStartRet, name);
      StopStreams(s.id, kTalk, 0);
      s.talkOpen = true;
      Stream st;
      st.kind = kTalk;
      StartStream(*mc, s, st);
      return ReplyJson(c, h, replyId, kRetOk, name);
    }
    // 1420: playback and download.
    const std::string file = wire::Str(par, "FileName");
    const bool byTime = wire::Str(par, "PlayMode") == "ByTime";
    const time_t startAt = ParseTimeText(wire::Str(op, "StartTime"));
    const time_t endAt = ParseTimeText(wire::Str(op, "EndTime"));
    if (action == "Stop") return stop(kPlayback);
    if (action == "DownloadStop" || action == "DownloadStopCollection") return stop(kDownload);
    const bool download = action == "DownloadStart" || action == "DownloadStartCollection";
    if (action == "Start" || download) {
      // By time the file name is ignored; otherwise just the name counts.
      const RecFile* rec = FindRec(byTime ? std::string() : file, byTime ? startAt : 0);
      if (rec && byTime && endAt && rec->info.begin >= endAt) rec = nullptr;  // nothing in the span
      Conn* mc = (b.mediaStartRet == kRetOk && rec) ? FindMediaConn(s.id, Role::Record, 0, file, download) : nullptr;
      if (!mc) {
        // The code tells the causes apart: the configured refusal, 104 for a recording without a
        // claimed link, 607 for no recording.
        int ret = b.mediaStartRet != kRetOk ? b.mediaStartRet : rec ? kRetNotLoggedIn : kRetNoConfig;
        return ReplyJson(c, h, replyId, ret, name);
      }
      StopStreams(s.id, download ? kDownload : kPlayback, h.channel);
      Stream st;
      st.kind = download ? kDownload : kPlayback;
      st.channel = h.channel;
      // Must be set before PlaceInRecording, which works out the last frame from it.
      st.spanEnd = byTime ? endAt : 0;
      PlaceInRecording(st, int(rec - recs.data()), byTime ? startAt : 0);
      // Speed 0 hands the stream to PumpRecordings, which sends as fast as the link takes it.
      // Anything above 0 puts a playback on the timer.
      st.speed = download ? 0 : b.playbackSpeed;
      mc->recordBusy = true;
      mc->recordIsDownload = download;
      StartStream(*mc, s, st);
      return ReplyJson(c, h, replyId, kRetOk, name);
    }
    // Steering of a running playback on this channel.
    for (auto& [id, st] : streams) {
      if (st.session != s.id || st.kind != kPlayback || st.channel != h.channel) continue;
      if (action == "Pause" || action == "DownloadPause") st.paused = true;
      else if (action == "Continue" || action == "DownloadContinue") {
        st.paused = false;
        // Starts the pace afresh, so the frames of the paused time are not sent in a burst.
        st.next = Clock::now();
        // A paused stream has dropped its timer in StreamTick, so a paced one needs a new one.
        if (st.speed > 0) ScheduleStream(id);
      } else if (action == "Fast" && st.speed > 0) st.speed = std::min(16.0, st.speed * 2);
      else if (action == "Slow" && st.speed > 0) st.speed = std::max(1.0 / 16, st.speed / 2);
      else if (action == "Locate" && startAt) {
        // A by-time stream may jump to any recording, a by-file stream stays within its own.
        const RecFile* r = st.spanEnd ? FindRec(std::string(), startAt) : &recs[size_t(st.rec)];
        if (r) PlaceInRecording(st, int(r - recs.data()), startAt);
      }
    }
    ReplyJson(c, h, replyId, kRetOk, name);
  }

  void StartStream(Conn& mc, Session& s, Stream st) {
    // Copies the prepared stream into the map under a new id, then arms whatever timers the
    // behaviour asks for. The caller has already set kind, channel and position.
    st.id = nextStreamId++;
    st.conn = mc.id;
    st.session = s.id;
    st.next = Clock::now();
    Count([](Counters& k) { ++k.mediaStarts; });
    const uint64_t id = st.id;
    streams[id] = st;
    // Recorded media goes as fast as the link and the player's pause allow (PumpRecordings);
    // only a paced playback runs on the timer.
    if (st.kind == kLive || st.kind == kTalk || (st.kind == kPlayback && st.speed > 0)) ScheduleStream(id);
    if (st.kind == kLive) {
      const Behaviour b = B();
      // The session's first live link only: the stream asked again on a new link stays.
      if (b.closeLiveMediaAfterMs >= 0 && !s.liveCloseArmed) {
        s.liveCloseArmed = true;
        mc.closeArmed = true;
        if (b.closeLiveMediaAfterMs == 0) CloseMediaAlone(mc.id, s.id);  // before its first frame
        else After(b.closeLiveMediaAfterMs, [this, conn = mc.id, sid = s.id] { CloseMediaAlone(conn, sid); });
      }
    }
    if (st.kind == kPlayback) {
      const Behaviour b = B();
      if (b.stallPlaybackAfterMs > 0) After(b.stallPlaybackAfterMs, [this, id] { Stall(id); });
      // Counted from the link's first playback: a seek's restart on it does not put it off.
      if (b.closeMediaAfterMs > 0 && !mc.closeArmed) {
        mc.closeArmed = true;
        After(b.closeMediaAfterMs, [this, conn = mc.id, sid = s.id] { CloseMediaAlone(conn, sid); });
      }
    }
  }

  void Stall(uint64_t id) {
    auto it = streams.find(id);
    // Counted once per stream. A stalled stream keeps its entry and its link, but neither the
    // timer nor the pump sends for it any more.
    if (it == streams.end() || it->second.stalled) return;
    it->second.stalled = true;
    Count([](Counters& k) { ++k.playbacksStalled; });
  }

  // The media link of a playback closes, its command link stays; the session's media side stays
  // down for a while, and its command link may follow.
  void CloseMediaAlone(uint64_t conn, uint32_t sid) {
    auto cit = conns.find(conn);
    if (cit == conns.end() || cit->second->dead) return;
    cit->second->dead = true;
    Count([](Counters& k) { ++k.mediaClosedAlone; });
    const Behaviour b = B();
    auto sit = sessions.find(sid);
    if (sit == sessions.end()) return;
    // Until then Claim leaves new media links of this session without an answer.
    sit->second.mediaDownUntil = Clock::now() + std::chrono::milliseconds(b.mediaDownMs);
    if (b.commandAfterMediaMs <= 0) return;
    const uint64_t cmd = sit->second.cmdConn;
    After(b.commandAfterMediaMs, [this, cmd, sid] {
      auto c = conns.find(cmd);
      // The session is compared again because the link may have logged in anew during the wait.
      if (c != conns.end() && c->second->session == sid) c->second->dead = true;
    });
  }

  void ScheduleStream(uint64_t id) {
    auto it = streams.find(id);
    if (it == streams.end()) return;
    // The timer holds just the id, so it does no harm if the stream has been erased by the time it
    // fires.
    timers.emplace(it->second.next, [this, id] { StreamTick(id); });
  }

  void SendMedia(Conn& c, uint16_t msgId, uint32_t session, uint8_t channel, const std::string& data) {
    Header h;
    h.session = session;
    h.channel = channel;
    h.msgId = msgId;
    // At least one byte per packet, or the loop below would not advance with a size of 0.
    const size_t step = std::max<size_t>(opt.mediaPacketBytes, 1);
    for (size_t off = 0; off < data.size(); off += step) {
      const size_t n = std::min(step, data.size() - off);
      Send(c, wire::Packet(h, data.data() + off, n));
      // The rest of the data is given up once the link has failed, and these bytes are then not
      // counted as sent.
      if (c.dead) return;
    }
    Count([&](Counters& k) { k.mediaBytesSent += int64_t(data.size()); });
  }

  void SendEnd(Conn& c, uint16_t msgId, uint32_t session, uint8_t channel) {
    Header h;
    h.session = session;
    h.channel = channel;
    h.msgId = msgId;
    // An empty packet with the end flag tells the client that the recording is complete.
    h.endFlag = 1;
    Send(c, wire::Packet(h, nullptr, 0));
  }

  // Sends one frame of a timed stream and schedules the next. A return without ScheduleStream ends
  // the timer chain for good unless something starts it again.
  void StreamTick(uint64_t id) {
    auto it = streams.find(id);
    if (it == streams.end()) return;
    Stream& st = it->second;
    auto cit = conns.find(st.conn);
    if (cit == conns.end()) {
      streams.erase(it);
      return;
    }
    Conn& c = *cit->second;
    const auto period = std::chrono::microseconds(1000000 / std::max(opt.fps, 1));
    if (Held(B(), st) && (st.kind == kLive || st.kind == kPlayback)) {
      // Held: nothing goes out, the stream keeps its place (a paced one its pace).
      st.next = Clock::now() + period;
      ScheduleStream(id);
      return;
    }
    if (st.kind == kLive) {
      // The frame count runs on without end, and the remainder picks the clip's frame, so live
      // video loops.
      const auto& ef = clip->frames[size_t(st.frame % int64_t(clip->frames.size()))];
      if (ef.key) st.waitKey = false;
      // Once the link falls behind, frames are skipped until the next key frame, because the
      // frames between need the ones that were left out. The test comes after the key frame has
      // cleared the flag, so a key frame is skipped as well while the queue is still too long.
      if (c.outBytes > opt.liveBacklogLimit) st.waitKey = true;
      if (st.waitKey) {
        Count([](Counters& k) { ++k.liveFramesSkipped; });
      } else {
        std::string data;
        if (ef.key) {
          // The lens record goes in the same data as the key frame and ahead of it, so a viewer
          // has it before the picture.
          const int lens = B().fisheyeLens;
          if (lens) media::AppendLensInfo(data, lens, clip->width, clip->height);
        }
        media::AppendVideoFrame(data, *clip, ef, time(nullptr), MonotonicUs(), liveFrameNo++);
        if (opt.audio) {
          uint8_t alaw[media::kAudioFrameBytes];
          media::AlawTone(alaw, sizeof alaw, &st.audioPhase);
          media::AppendAudioFrame(data, alaw, sizeof alaw);
        }
        const bool key = ef.key;
        Count([&](Counters& k) {
          ++k.liveFramesSent;
          if (key) ++k.liveKeyFramesSent;
          if (opt.audio) ++k.audioFramesSent;
        });
        SendMedia(c, 1412, st.session, st.channel, data);
      }
      ++st.frame;
    } else if (st.kind == kTalk) {
      std::string data;
      uint8_t alaw[media::kAudioFrameBytes];
      media::AlawTone(alaw, sizeof alaw, &st.audioPhase);
      media::AppendAudioFrame(data, alaw, sizeof alaw);
      SendMedia(c, 1433, st.session, 0, data);
    } else if (st.kind == kPlayback) {
      // Paused or stalled, the stream drops out of the timers. "Continue" puts a paused one back.
      if (st.paused || st.speed <= 0 || st.stalled) return;
      // On false the stream has been erased and st no longer refers to anything, so leave at once.
      if (!SendPlaybackUnit(c, id, st)) return;
      // At 25 fps and speed 2 the 40 ms between frames shrink to 20 ms.
      st.next += std::chrono::duration_cast<Clock::duration>(period / st.speed);
      ScheduleStream(id);
      return;
    }
    // Counted from the due time rather than from now, so small delays do not add up and the frame
    // rate holds.
    st.next += period;
    const auto now = Clock::now();
    if (st.next + std::chrono::seconds(1) < now) st.next = now;  // fell far behind: do not burst
    ScheduleStream(id);
  }

  void ReleaseRecordLink(Conn& c) {
    // The link is free just when no stream uses it any more. Callers must erase their own stream
    // first, or it would keep the link busy.
    for (auto& [id, st] : streams)
      if (st.conn == c.id) return;
    c.recordBusy = false;
  }

  // One frame (with its audio) of a playback; at the end of its recordings the end marker,
  // and false: the stream is gone.
  bool SendPlaybackUnit(Conn& c, uint64_t id, Stream& st) {
    // Goes on to the next recording of the span, passing over any that has no frames to send.
    while (st.frame >= st.endFrame && NextRecording(st)) {
    }
    if (st.frame >= st.endFrame) {
      SendEnd(c, 1423, st.session, st.channel);
      Count([](Counters& k) { ++k.downloadsFinished; });
      streams.erase(id);
      ReleaseRecordLink(c);
      return false;
    }
    const RecFile& r = recs[size_t(st.rec)];
    // The entry after the frame gives the end of its unit; for the last frame that is the file's
    // closing entry.
    const size_t a = r.unitOffsets[size_t(st.frame)], e = r.unitOffsets[size_t(st.frame) + 1];
    Count([](Counters& k) { ++k.playbackFramesSent; });
    SendMedia(c, 1422, st.session, st.channel, r.bytes.substr(a, e - a));
    ++st.frame;
    return true;
  }

  static bool Held(const Behaviour& b, const Stream& st) {
    // A negative channel holds the media of all channels.
    return b.mediaHeld && (b.mediaHeldChannel < 0 || b.mediaHeldChannel == st.channel);
  }

  // Downloads and unpaced playbacks: as much as the link takes (up to a window of queued
  // bytes); a paused playback waits for "Continue".
  void PumpRecordings() {
    const Behaviour beh = B();
    for (auto it = streams.begin(); it != streams.end();) {
      const uint64_t id = it->first;
      Stream& st = it->second;
      ++it;  // SendPlaybackUnit may erase the stream
      auto cit = conns.find(st.conn);
      if (cit == conns.end() || cit->second->dead) continue;
      Conn& c = *cit->second;
      if (st.kind == kPlayback) {
        if (st.paused || st.speed > 0 || st.stalled || Held(beh, st)) continue;
        // Sends whole units until the window is full. The call is last in the condition because on
        // false st is gone and must not be read again.
        while (!c.dead && c.outBytes < kDownloadWindow && SendPlaybackUnit(c, id, st)) {
        }
        continue;
      }
      if (st.kind != kDownload) continue;
      const size_t step = std::max<size_t>(opt.mediaPacketBytes, 1);
      for (;;) {
        // Looked up anew in each round, since NextRecording moves the stream to another file.
        const RecFile& r = recs[size_t(st.rec)];
        const size_t end = r.unitOffsets[size_t(st.endFrame)];
        while (!c.dead && c.outBytes < kDownloadWindow && st.offset < end) {
          const size_t n = std::min(step, end - st.offset);
          Header h;
          h.session = st.session;
          h.channel = st.channel;
          h.msgId = 1426;
          Send(c, wire::Packet(h, r.bytes.data() + st.offset, n));
          st.offset += n;
          Count([&](Counters& k) { k.mediaBytesSent += int64_t(n); });
        }
        if (c.dead || st.offset < end) break;
        if (NextRecording(st)) continue;
        // Reached just when the last byte has been queued and no further recording follows. The
        // end marker uses the same message id as the data.
        SendEnd(c, 1426, st.session, st.channel);
        Count([](Counters& k) { ++k.downloadsFinished; });
        streams.erase(id);
        ReleaseRecordLink(c);
        break;
      }
    }
  }

  void TalkData(Conn& c, const Header&, const std::string& body) {
    // Talk data counts just on a claimed talk link, and it is not answered.
    if (c.role != Role::Talk) return;
    Count([&](Counters& k) {
      ++k.talkPackets;
      k.talkBytes += int64_t(body.size());
    });
  }

  // ---- PTZ, snapshot, serial ------------------------------------------------
  void Ptz(Conn& c, const Header& h, const cJSON*) {
    Count([](Counters& k) { ++k.ptzCommands; });
    std::string body;
    {
      // A raw reply set under "OPPTZControl" comes first and bypasses both the faults and ptzRet.
      std::lock_guard<std::mutex> lock(mu);
      auto raw = rawReplies.find("OPPTZControl");
      if (raw != rawReplies.end()) body = raw->second;
    }
    if (!body.empty()) {
      body.push_back('\0');
      Reply(c, wire::Packet(ReplyHeader(c, h, 1401), body.data(), body.size()));
      return;
    }
    const ReplyFault f = FaultFor(ReplyKind::Ptz, "");
    if (FaultBefore(c, f) || ReplyRetFault(c, h, 1401, "OPPTZControl", f)) return;
    ReplyJson(c, h, 1401, B().ptzRet, "OPPTZControl");
  }

  void Snapshot(Conn& c, const Header& h) {
    Count([](Counters& k) { ++k.snapshots; });
    Reply(c, wire::Packet(ReplyHeader(c, h, 1561), clip->jpeg.data(), clip->jpeg.size()));
  }

  void SerialData(Conn& c, Session& s, const Header& h, const std::string& body) {
    // Port 0 is the RS232 line and port 1 the other, the same numbers that message 1578 puts into
    // serialPorts.
    const int port = h.msgId == 1572 ? 0 : 1;
    ReplyJson(c, h, uint16_t(h.msgId + 1), kRetOk, "OPTrans");
    // Data sent to an opened port is echoed as if the attached equipment had answered, under an id
    // of its own and with sequence 0. A closed port just acknowledges.
    if (s.serialPorts.count(port)) {
      Header e = ReplyHeader(c, h, port == 0 ? 1582 : 1580);
      e.seq = 0;
      Reply(c, wire::Packet(e, body.data(), body.size()));
    }
  }

  // ---- firmware -------------------------------------------------------------
  void UpgradeRequest(Conn& c, Session& s, const Header& h, const cJSON* j) {
    Count([](Counters& k) { ++k.upgradeRequests; });
    Behaviour b = B();
    const std::string name = wire::Str(j, "Name");
    if (h.msgId == 1520) {
      const cJSON* op = cJSON_GetObjectItemCaseSensitive(j, "OPSystemUpgrade");
      if (wire::Str(op, "Action") == "Abort") {
        // Clears `running`, which also silences progress messages still waiting in the timers.
        s.upgrade = {};
        return ReplyJson(c, h, 1521, kRetOk, name);
      }
    }
    // Either code starts the upgrade; with any other the request is answered and the state stays
    // as it was.
    if (b.upgradeRet == kRetOk || b.upgradeRet == 515) {
      s.upgrade.running = true;
      s.upgrade.mode = h.msgId == 1520 ? 0 : h.msgId == 2002 ? 1 : 2;
    }
    ReplyJson(c, h, uint16_t(h.msgId + 1), b.upgradeRet, name);
    // Modes 1 and 2 report progress right away. Mode 0 waits for the client's chunks, and the last
    // of them starts the progress.
    if (s.upgrade.running && s.upgrade.mode != 0) DeviceProgress(s.id, s.upgrade.mode == 2 ? 2006 : 1524);
  }

  void UpgradeChunk(Conn& c, Session& s, const Header& h, const std::string& body) {
    Count([&](Counters& k) {
      ++k.upgradeChunks;
      k.upgradeBytes += int64_t(body.size());
    });
    Behaviour b = B();
    Header rh = ReplyHeader(c, h, 1523);
    int ret = kRetOk;
    // A chunk is refused without a running upload or when its sequence number is the chosen one.
    // The refusal ends the upload, so the chunks after it are refused too.
    if (!s.upgrade.running || s.upgrade.mode != 0 || int(h.seq) == b.upgradeRefuseChunk) {
      ret = kRetRefusedChunk;
      s.upgrade.running = false;
    }
    cJSON* o = cJSON_CreateObject();
    cJSON_AddStringToObject(o, "Name", "OPSystemUpgrade");
    cJSON_AddNumberToObject(o, "Ret", ret);
    std::string pkt = wire::JsonPacket(rh, o);
    cJSON_Delete(o);
    Reply(c, std::move(pkt));
    if (ret == kRetOk && h.endFlag) DeviceProgress(s.id, 1524);
  }

  // The device's own progress after the upload: 25, 50, 75, 100 %, then done (515).
  void DeviceProgress(uint32_t session, uint16_t msgId) {
    const int step = std::max(B().upgradeStepMs, 0);
    static const int kRets[] = {125, 150, 175, 200, 515};
    for (size_t i = 0; i < std::size(kRets); ++i) {
      const int ret = kRets[i];
      const bool last = i + 1 == std::size(kRets);
      // With a step of 100 ms the messages come at 100, 200, 300, 400 and 500 ms. All five are set
      // up at once, and each checks again that the session still exists and its upgrade still
      // runs.
      After(step * int(i + 1), [this, session, msgId, ret, last] {
        auto s = sessions.find(session);
        if (s == sessions.end() || !s->second.upgrade.running) return;
        auto cit = conns.find(s->second.cmdConn);
        if (cit == conns.end()) return;
        Header h;
        h.session = session;
        h.msgId = msgId;
        cJSON* o = cJSON_CreateObject();
        cJSON_AddStringToObject(o, "Name", "OPSystemUpgrade");
        cJSON_AddNumberToObject(o, "Ret", ret);
        std::string pkt = wire::JsonPacket(h, o);
        cJSON_Delete(o);
        if (last) {
          // The upgrade is over before the final message goes out, so a new one can be requested
          // straight after.
          s->second.upgrade = {};
          Count([](Counters& k) { ++k.upgradesCompleted; });
        }
        Reply(*cit->second, std::move(pkt));
      });
    }
  }

  // ---- alarms ---------------------------------------------------------------
  int PushAlarm(const std::string& body, bool toAll) {
    // Returns how many sessions the alarm went to: the guarded ones, or every session with a
    // living command link when toAll is set.
    int n = 0;
    for (auto& [sid, s] : sessions) {
      if (!toAll && !s.guarded) continue;
      auto cit = conns.find(s.cmdConn);
      if (cit == conns.end()) continue;
      Header h;
      h.session = sid;
      h.msgId = 1504;
      std::string pkt;
      // An empty body sends a ready-made motion alarm for channel 0, a JSON text is sent as a JSON
      // packet, and anything else goes out byte for byte.
      if (body.empty()) {
        cJSON* o = cJSON_CreateObject();
        cJSON_AddStringToObject(o, "Name", "AlarmInfo");
        cJSON* a = cJSON_AddObjectToObject(o, "AlarmInfo");
        cJSON_AddNumberToObject(a, "Channel", 0);
        cJSON_AddStringToObject(a, "Event", "VideoMotion");
        cJSON_AddStringToObject(a, "StartTime", TimeText(time(nullptr)).c_str());
        cJSON_AddStringToObject(a, "Status", "Start");
        pkt = wire::JsonPacket(h, o);
        cJSON_Delete(o);
      } else if (JsonPtr j = wire::ParseBody(body)) {
        pkt = wire::JsonPacket(h, j.get());
      } else {
        pkt = wire::Packet(h, body.data(), body.size());
      }
      // Alarms are not replies, so the silent and delay switches do not hold them back.
      Send(*cit->second, std::move(pkt));
      ++n;
    }
    Count([&](Counters& k) { k.alarmsPushed += n; });
    return n;
  }
};

// ---- public API -------------------------------------------------------------

SimDevice::SimDevice(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->opt = std::move(options);
  impl_->user = impl_->opt.user;
  // The password is kept just as its hash, the form that Login compares; the plain text is cleared
  // from the options.
  impl_->passHash = PasswordHash(impl_->opt.password);
  impl_->opt.password.clear();
}

SimDevice::~SimDevice() { Stop(); }

// Returns 0 or a negative errno. The options are brought into range first, because the clip, the
// recordings and the configuration are all built from them.
int SimDevice::Start() {
  Impl& d = *impl_;
  if (d.thread.joinable()) return -EALREADY;
  Options& o = d.opt;
  // The picture keeps its size (even, for 4:2:0); the key-frame header, which counts in units
  // of 8 pixels, carries it rounded down, as a device with such a picture sends it.
  o.width = std::max(16, o.width / 2 * 2);
  o.height = std::max(16, o.height / 2 * 2);
  o.fps = std::clamp(o.fps, 1, 31);
  o.gop = std::max(1, o.gop);
  // Rounded up to whole key-frame groups: 60 frames with groups of 50 become 100. Otherwise the
  // loop back to the first frame would cut a group short, and key frames would no longer lie at
  // multiples of the group size.
  o.clipFrames = std::max(o.gop, (o.clipFrames + o.gop - 1) / o.gop * o.gop);
  o.channels = std::max(1, o.channels);
  if (o.port == 0 && d.port != 0) o.port = d.port;  // a restart comes back on the same port
  std::string err;
  d.clip = media::GetClip(o.width, o.height, o.fps, o.gop, o.clipFrames, &err);
  if (!d.clip) return -ENOTSUP;
  if (!d.rsa.Generate(o.rsaBits)) return -EINVAL;
  d.InitConfig();
  d.BuildRecordings();
  int rc = d.Bind();
  if (rc < 0) {
    if (d.listenFd >= 0) close(d.listenFd);
    d.listenFd = -1;
    return rc;
  }
  d.stop = false;
  // Must come last: from here on the loop thread uses everything set up above.
  d.thread = std::thread([&d] { d.Run(); });
  return 0;
}

void SimDevice::Stop() {
  Impl& d = *impl_;
  if (!d.thread.joinable()) return;
  // Set before the empty task is posted, so the thread finds it when the task wakes it.
  d.stop = true;
  d.Post([] {});
  // The loop closes its links on the way out. Descriptors and maps may be touched just after the
  // join, as the thread uses them until then. Configuration, counters and the packet log outlive
  // the stop.
  d.thread.join();
  close(d.listenFd);
  close(d.wakeFd);
  d.listenFd = d.wakeFd = -1;
  d.timers.clear();
  d.streams.clear();
  d.sessions.clear();
}

uint16_t SimDevice::Port() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->port;
}

void SimDevice::SetBehaviour(const Behaviour& b) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->beh = b;
}

Behaviour SimDevice::GetBehaviour() const { return impl_->B(); }

// The bytes answer reads of this name until an empty body removes them. ConfigGet adds a
// terminating NUL.
void SimDevice::SetRawConfigReply(const std::string& name, const std::string& body) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (body.empty()) impl_->rawReplies.erase(name);
  else impl_->rawReplies[name] = body;
}

void SimDevice::SetRawWriteReply(const std::string& name, const std::string& body) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (body.empty()) impl_->rawWriteReplies.erase(name);
  else impl_->rawWriteReplies[name] = body;
}

void SimDevice::UpdateBehaviour(const std::function<void(Behaviour&)>& change) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // Runs under mu, so the change must not call other methods of this device that lock it.
  change(impl_->beh);
}

void SimDevice::SetCredentials(const std::string& user, const std::string& password) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // Affects logins from now on; open sessions are not ended.
  impl_->user = user;
  impl_->passHash = PasswordHash(password);
}

void SimDevice::DropLinks() {
  Impl* d = impl_.get();
  // Returns once every socket is closed. On a device that is not started it does nothing.
  d->RunAndWait([d] {
    while (!d->conns.empty()) d->Close(d->conns.begin()->first);
  });
}

void SimDevice::EndSessions() {
  Impl* d = impl_.get();
  // Returns when the closing has been ordered. With a gap between media and command links, the
  // later part still follows on a timer.
  d->RunAndWait([d] {
    std::vector<std::pair<uint64_t, uint32_t>> ends;
    for (auto& [sid, s] : d->sessions) ends.emplace_back(s.cmdConn, sid);
    for (auto& [conn, sid] : ends) d->EndSession(conn, sid);
  });
}

void SimDevice::StallPlaybacks() {
  Impl* d = impl_.get();
  d->RunAndWait([d] {
    for (auto& [id, st] : d->streams)
      if (st.kind == kPlayback) d->Stall(id);
  });
}

// True when no client waits to be accepted, no reply is held back, no input is unread or half
// parsed and no command link has bytes to send. Unsent media does not count, since a stream would
// keep it from ever resting. A stopped device is quiet.
bool SimDevice::Quiet() const {
  Impl* d = impl_.get();
  bool quiet = true;
  if (!d->RunAndWait([d, &quiet] {
        pollfd p{d->listenFd, POLLIN, 0};
        if (d->delayedReplies > 0 || poll(&p, 1, 0) > 0) quiet = false;
        for (auto& [id, c] : d->conns) {
          int unread = 0;
          if (!c->in.empty() || (ioctl(c->fd, FIONREAD, &unread) == 0 && unread > 0) ||
              (c->role == Role::Command && c->outBytes > 0))
            quiet = false;
        }
      }))
    return true;
  return quiet;
}

void SimDevice::CloseLinks(LinkKind kind, int channel) {
  Impl* d = impl_.get();
  d->RunAndWait([d, kind, channel] {
    for (auto& [id, c] : d->conns) {
      // Links without a session are left alone, so one that is just logging in is not hit.
      if (!c->session) continue;
      if (kind == LinkKind::Media && c->role != Role::Command && c->role != Role::Unknown &&
          (channel < 0 || c->claimChannel == channel))
        c->dead = true;
      if (kind == LinkKind::Command && c->role == Role::Command) {
        c->dead = true;
        // Keeps Close from dropping the session's media links along with the command link.
        c->keepMedia = true;
      }
    }
  });
}

int SimDevice::PushAlarm(const std::string& jsonBody, bool toAll) {
  Impl* d = impl_.get();
  // Stays 0 when the device is not started.
  int result = 0;
  d->RunAndWait([&] { result = d->PushAlarm(jsonBody, toAll); });
  return result;
}

Counters SimDevice::GetCounters() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->ctr;
}

std::vector<ReceivedPacket> SimDevice::Received() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return {impl_->received.begin(), impl_->received.end()};
}

std::vector<ReceivedPacket> SimDevice::Received(uint16_t msgId) const {
  std::vector<ReceivedPacket> out;
  std::lock_guard<std::mutex> lock(impl_->mu);
  for (const auto& r : impl_->received)
    if (r.msgId == msgId) out.push_back(r);
  return out;
}

void SimDevice::ClearReceived() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->received.clear();
}

bool SimDevice::WaitFor(const std::function<bool(const Counters&)>& pred, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(impl_->mu);
  // The predicate runs with mu held and must not call this device's locking methods. It is tried
  // at once and again whenever a counter changes, and its last result is returned.
  return impl_->cv.wait_for(lock, xs::Deadline(timeout), [&] { return pred(impl_->ctr); });
}

std::string SimDevice::GetConfig(const std::string& name) const { return impl_->ConfigValue(name); }

void SimDevice::SetConfig(const std::string& name, const std::string& jsonValue) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // Kept as given, without parsing. A text that is not JSON makes a read answer as if the record
  // did not exist. Unlike a client's write, "X.[1]" does not patch the list "X".
  impl_->config[name] = jsonValue;
}

std::string SimDevice::PublicKeyText() const { return impl_->rsa.PublicText(); }

ClipInfo SimDevice::Clip() const {
  // Stays at its default values until a Start has made the clip.
  ClipInfo ci;
  if (const auto& c = impl_->clip) {
    ci.width = c->width;
    ci.height = c->height;
    ci.fps = c->fps;
    ci.gop = c->gop;
    ci.frames = int(c->frames.size());
    ci.h264Bytes = c->h264Bytes;
  }
  return ci;
}

std::vector<Recording> SimDevice::Recordings() const {
  std::vector<Recording> out;
  for (const auto& r : impl_->recs) out.push_back(r.info);
  return out;
}

std::vector<uint8_t> SimDevice::SnapshotJpeg() const {
  return impl_->clip ? impl_->clip->jpeg : std::vector<uint8_t>{};
}

// Call after Start, which fills in the record; without it, or if it is not an object, nothing
// changes. The name is removed and added again, so it moves to the end of the record.
void NameDevice(SimDevice& dev, const std::string& name) {
  cJSON* g = cJSON_Parse(dev.GetConfig("General.General").c_str());
  if (!cJSON_IsObject(g)) {
    cJSON_Delete(g);
    return;
  }
  cJSON_DeleteItemFromObjectCaseSensitive(g, "MachineName");
  cJSON_AddStringToObject(g, "MachineName", name.c_str());
  char* t = cJSON_PrintUnformatted(g);
  if (t) dev.SetConfig("General.General", t);
  cJSON_free(t);
  cJSON_Delete(g);
}

// Call after Start, which would otherwise put its own "SystemFunction" over this one.
void AnnounceCapabilities(SimDevice& dev, bool analysis, bool wireless) {
  if (analysis || wireless) {
    // The capabilities a device of that kind announces in "SystemFunction".
    std::string fn = dev.GetConfig("SystemFunction");
    const std::string key = "\"AlarmFunction\":{";
    const size_t at = fn.find(key);
    if (at != std::string::npos) {
      std::string extra;
      // Each piece ends in a comma because it goes in right behind the opening brace, before the
      // members already there. The result begins
      // {"AlarmFunction":{"NewVideoAnalyze":true,"MotionDetect":true.
      if (analysis) extra += "\"NewVideoAnalyze\":true,";
      if (wireless) extra += "\"Consumer433Alarm\":1,";
      fn.insert(at + key.size(), extra);
      dev.SetConfig("SystemFunction", fn);
    }
  }
  if (wireless) {
    dev.SetConfig("Consumer.AddedAlarmDev",
                  "{\"ConsumerAlarmDevList\":["
                  "{\"DevName\":\"Front\",\"DevID\":\"0x0001\",\"DevType\":\"\xe9\x97\xa8\xe7\xa3\x81\"},"
                  "{\"DevName\":\"Kitchen\",\"DevID\":\"0x0002\","
                  "\"DevType\":\"\xe7\x83\x9f\xe6\x84\x9f\xe6\x8e\xa2\xe6\xb5\x8b\xe5\x99\xa8\"}]}");
    // The sensor alarm's linkage, shaped as the channel alarms' ("Detect.LossDetect").
    std::string loss = dev.GetConfig("Detect.LossDetect.[0]");
    if (loss.empty()) loss = dev.GetConfig("Detect.LossDetect");
    const size_t ev = loss.find("\"EventHandler\":");
    // Skips the 15 characters of "EventHandler": with its quotes and colon, and leaves off the
    // record's closing brace, which makes 16. This relies on the handler being the record's last
    // member, as InitConfig writes it.
    std::string handler = ev == std::string::npos ? "{}" : loss.substr(ev + 15, loss.size() - ev - 16);
    dev.SetConfig("Consumer.ConsSensorAlarm", "{\"Enable\":false,\"EventHandler\":" + handler + "}");
  }
}

}  // namespace simdevice
