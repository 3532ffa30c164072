#pragma once
// The device's own reader and writer of the 20-byte packet header and JSON bodies.

#include <cjson/cJSON.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace simdevice::wire {

constexpr size_t kHeaderLen = 20;
constexpr uint32_t kMaxBody = 1024000;

struct Header {
  uint8_t head = 0xFF;
  uint8_t version = 1;
  uint32_t session = 0;
  uint32_t seq = 0;
  uint8_t channel = 0;
  uint8_t endFlag = 0;
  uint16_t msgId = 0;
  uint32_t bodyLen = 0;
};

void PutU16(uint8_t* p, uint16_t v);
void PutU32(uint8_t* p, uint32_t v);
uint16_t GetU16(const uint8_t* p);
uint32_t GetU32(const uint8_t* p);

void EncodeHeader(const Header& h, uint8_t* out);
// Reads the 20 header bytes at p; false when the head byte is not 0xFF.
bool DecodeHeader(const uint8_t* p, Header& h);

std::string Packet(const Header& h, const void* body, size_t len);
// Prints obj formatted, adds "SessionID" last (replacing one already there) and a NUL.
std::string JsonPacket(Header h, cJSON* obj);
std::string SessionText(uint32_t session);

struct JsonDeleter {
  void operator()(cJSON* j) const { cJSON_Delete(j); }
};
using JsonPtr = std::unique_ptr<cJSON, JsonDeleter>;

// Parses a body that may end in a NUL; null when it is not JSON.
JsonPtr ParseBody(const std::string& body);
std::string Str(const cJSON* obj, const char* key);
int Int(const cJSON* obj, const char* key, int dflt);

}  // namespace simdevice::wire
