#pragma once
// The words for the SDK's result codes (a negative param1 of an answer), in English and
// Simplified Chinese: one table for every client of the C API (the main job, the application).
// Plain C, no SDK state: callable from any thread, before or after TESK_Init.
#ifdef __cplusplus
extern "C" {
#endif

// The text of a result code; language "zh..." gives Simplified Chinese, anything else
// (null included) English. Null when the table has no row for the code.
const char* TESK_ErrorText(int code, const char* language);

// The text key of a result code's row (for a client's own language tables), or null.
const char* TESK_ErrorKey(int code);

// Writes "text (code)" into buf, "unknown error (code)" (or its Chinese) for a code that
// the table lacks; returns buf. Size 64 holds every form.
const char* TESK_ErrorDescribe(int code, const char* language, char* buf, int size);

#ifdef __cplusplus
}
#endif
