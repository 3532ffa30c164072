#pragma once

// Scrambling of stored device passwords: a text of ASCII letters and digits ending in "z"
// that carries its own key number. Not encryption: it keeps passwords out of plain sight in
// a file that only its owner can read.

// out holds 128 bytes; null when either pointer is null.
char* StoredPwdEncode(char* out, const char* password);
// out holds outSize bytes (128 by default); a malformed text decodes to an empty text.
char* StoredPwdDecode(char* out, const char* text, int outSize = 128);

// Steps, exposed for tests.
// Length written, or -1 when out is too small or keyNumber is outside 0..744.
int StoredPwdNumEncode(char* out, int outSize, const char* password, int keyNumber);
void StoredPwdShiftEncode(char* text, const char* keyWord);
void StoredPwdShiftDecode(char* text, const char* keyWord);
// 1 or 2 characters written; -1 for a value of 100 or more (or below 0).
int StoredPwdValueToCode(char* out, int value);
// Characters read (0 for a character that is no code).
int StoredPwdCodeToValue(const char* text, int* value);
