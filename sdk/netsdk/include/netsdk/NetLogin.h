#pragma once
#include <cstdint>
#include "base/XValues.h"

namespace MNetSDK {

// The 8-character password hash; out must hold 8 zero-filled bytes (no NUL is written).
void HashLoginPassword(char* out, const char* password);

// RSA (PKCS#1 v1.5) form of a login field with the device's "PublicKey" ("modulus,exponent"
// in hexadecimal): the ciphertext as upper-case hexadecimal. 0 on success; -1 missing
// arguments, -2 malformed key, -3 key refused (too short), -4 encryption failed.
int EncryptLoginField(char* out, int outSize, const char* encryptInfo, const char* text, int textLen);

// The login request 1000. Returns null (with *error set, 45 when the device asked for RSA
// and the fields could not be encrypted) when no packet can be sent.
XData* BuildLoginPacket(int variant, uint32_t seq, const char* user, const char* password,
                        const char* clientKind, const char* encryptInfo, int* error);

// Smallest RSA modulus accepted for the encrypted login.
constexpr int LOGIN_RSA_MIN_BITS = 1024;

} // namespace MNetSDK
