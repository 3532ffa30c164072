/*
 * Turns packet headers and JSON bodies into bytes and back, one byte at a time and low byte first,
 * so the result does not depend on the host's byte order or struct padding. JsonPacket prints an
 * object and hands the text to Packet, which puts the encoded header in front. On the way in,
 * DecodeHeader reads the header and ParseBody the JSON, from which Str and Int take members, with
 * a fallback instead of an error.
 */
#include "Wire.h"

#include <cstdio>
#include <cstring>

namespace simdevice::wire {

void PutU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

uint32_t GetU32(const uint8_t* p) {
  // Each byte is widened before its shift: as a plain int, 0x80 << 24 would run into the sign bit.
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void EncodeHeader(const Header& h, uint8_t* out) {
  out[0] = h.head;
  out[1] = h.version;
  out[2] = 0;
  out[3] = 0;
  PutU32(out + 4, h.session);
  PutU32(out + 8, h.seq);
  out[12] = h.channel;
  out[13] = h.endFlag;
  PutU16(out + 14, h.msgId);
  PutU32(out + 16, h.bodyLen);
}

bool DecodeHeader(const uint8_t* p, Header& h) {
  h.head = p[0];
  h.version = p[1];
  h.session = GetU32(p + 4);
  h.seq = GetU32(p + 8);
  h.channel = p[12];
  h.endFlag = p[13];
  h.msgId = GetU16(p + 14);
  h.bodyLen = GetU32(p + 16);
  return h.head == 0xFF;
}

std::string Packet(const Header& hdr, const void* body, size_t len) {
  Header h = hdr;
  // The length is taken from len, whatever the caller left in hdr.bodyLen.
  h.bodyLen = uint32_t(len);
  std::string out(kHeaderLen + len, '\0');
  EncodeHeader(h, reinterpret_cast<uint8_t*>(out.data()));
  if (len) std::memcpy(out.data() + kHeaderLen, body, len);
  return out;
}

std::string SessionText(uint32_t session) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", session);
  return buf;
}

std::string JsonPacket(Header h, cJSON* obj) {
  cJSON_DeleteItemFromObjectCaseSensitive(obj, "SessionID");
  cJSON_AddStringToObject(obj, "SessionID", SessionText(h.session).c_str());
  char* text = cJSON_Print(obj);
  std::string body = text ? text : "{}";
  cJSON_free(text);
  // The NUL counts in bodyLen: a printed text of 2 characters gives 3.
  body.push_back('\0');
  return Packet(h, body.data(), body.size());
}

JsonPtr ParseBody(const std::string& body) {
  size_t n = body.size();
  while (n && body[n - 1] == '\0') --n;
  if (!n) return nullptr;
  return JsonPtr(cJSON_ParseWithLength(body.data(), n));
}

std::string Str(const cJSON* obj, const char* key) {
  const cJSON* it = obj ? cJSON_GetObjectItemCaseSensitive(obj, key) : nullptr;
  return cJSON_IsString(it) && it->valuestring ? it->valuestring : "";
}

int Int(const cJSON* obj, const char* key, int dflt) {
  const cJSON* it = obj ? cJSON_GetObjectItemCaseSensitive(obj, key) : nullptr;
  // A number held as text, such as "25", gives dflt too.
  return cJSON_IsNumber(it) ? it->valueint : dflt;
}

}  // namespace simdevice::wire
