#pragma once
#include <cstddef>
#include <cstdint>

// H.265 decoder kit interface: one instance made for a maximum picture size decodes one
// access unit per call. Backed here by FFmpeg's HEVC decoder.
typedef void* IHW265D_HANDLE;

struct IHW265D_INIT_PARAM {
    int maxWidth;
    int maxHeight;
    void* (*alloc)(size_t size);
    void (*release)(void* p);
    void (*log)(const char* text);
};

struct IHW265D_OUTPUT {
    int width;
    int height;
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
    int lumaStride;
    int chromaStride;
};

// 0 on success.
int IHW265D_Create(IHW265D_HANDLE* handle, const IHW265D_INIT_PARAM* param);
// 0 on success; out width/height 0 when the unit gave no picture.
int IHW265D_DecodeAU(IHW265D_HANDLE handle, const uint8_t* data, int len, IHW265D_OUTPUT* out);
int IHW265D_Delete(IHW265D_HANDLE handle);
