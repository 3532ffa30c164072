#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include "base/SZString.h"

// Counter-and-milliseconds time texts of the account API's requests.
class IZQTimeMillisUtil {
public:
    static IZQTimeMillisUtil* Instance();
    virtual ~IZQTimeMillisUtil() {}
    // Next counter, 1..9999999, as 7 digits with leading zeros.
    SZString getCounter();
    // Next counter text followed by the current time in milliseconds.
    SZString getTimMillis();
    // For tests: sets the counter the next getCounter starts from.
    void SetCounter(int64_t v);

private:
    IZQTimeMillisUtil() {}
    SZString CounterLocked();
    std::mutex m_mutex;
    int64_t m_lastMs = 0;
    int64_t m_counter = 0;
};

// Request signatures and AES field encryption of the account API.
class IZQEncrypt {
public:
    static IZQEncrypt* Instance();
    virtual ~IZQEncrypt() {}

    // Signs a request: returns the time text, fills signature (32 lower-case hex digits)
    // and keyOut (16 key bytes and a NUL; at least 17 bytes of room).
    SZString MakeSignature(SZString& signature, char* keyOut);
    SZString LastTime();

    // AES-128-ECB with PKCS#7 padding, as upper-case hexadecimal; key is 16 bytes.
    static SZString AesEncryptHex(const char* plain, int plainLen, const unsigned char key[16]);
    static SZString AesEncryptHex(const char* plain, const char* key);
    // 16 bytes: shorter texts padded with (16 - n) bytes of value 16 - n, longer ones cut.
    static std::string Pad16(const std::string& text);
    static std::string ToHexUpper(const unsigned char* data, int len);
    // The second half of text (from length/2) followed by suffix, through Pad16.
    static std::string MakeKey(const char* text, const char* suffix);

private:
    IZQEncrypt() {}
    std::mutex m_mutex;
    SZString m_prefix[3];
    SZString m_lastTime;
    int m_movedCard = 0;
};
