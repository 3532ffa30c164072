// Coloured console print of the NAT library (its own, not the SDK log).
#pragma once
#include <cstdarg>
#include <cstdio>

namespace jxnat {

int jxInfoT(const char* module, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int jxErrorT(const char* module, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int jxInfoL(const char* module, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int jxErrorL(const char* module, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Plain line without prefix (the library's own status prints).
int jxPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Output seam: null restores standard output. Colour: 1 on, 0 off, -1 only on a terminal.
void jxPrintSetSink(FILE* sink);
void jxPrintSetColour(int mode);
// 0 silences everything (benchmarks); 1 restores.
void jxPrintSetEnabled(int on);

}  // namespace jxnat

#define JX_WHERE() ::jxnat::jxPrintf("  at %s:%d\n", __FILE__, __LINE__)
