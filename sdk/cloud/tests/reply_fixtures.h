#pragma once
#include <zlib.h>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Small builders of reply bodies shared by the reply tests.
inline std::string GzipOf(const std::string& in) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, (uLong)in.size()) + 64, '\0');
    z.next_in = (Bytef*)in.data();
    z.avail_in = (uInt)in.size();
    z.next_out = (Bytef*)&out[0];
    z.avail_out = (uInt)out.size();
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The body cut into chunks of at most size bytes, with the last chunk.
inline std::string ChunkedBody(const std::string& body, size_t size) {
    std::string s;
    char line[32];
    for (size_t pos = 0; pos < body.size(); pos += size) {
        std::string c = body.substr(pos, size);
        std::snprintf(line, sizeof line, "%zx\r\n", c.size());
        s += line + c + "\r\n";
    }
    return s + "0\r\n\r\n";
}

inline std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
