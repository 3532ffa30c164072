#pragma once

namespace XBASIC {

// A plain owned byte buffer (new[]), freed by its destructor.
class XBuffer {
public:
    XBuffer() : data(nullptr), size(0) {}
    ~XBuffer() { Free(); }
    XBuffer(const XBuffer&) = delete;
    XBuffer& operator=(const XBuffer&) = delete;
    void Free() {
        delete[] data;
        data = nullptr;
        size = 0;
    }
    // Takes a new[] buffer, freeing the old one.
    void Adopt(char* p, int n) {
        Free();
        data = p;
        size = p ? n : 0;
    }
    char* data;
    int size;
};

} // namespace XBASIC
