// Arbitrary bytes as a downloaded device stream into the MP4 writer (the bytes a device sends
// reach FFmpeg's muxer and AAC encoder through it). Must not crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include "base/XLog.h"
#include "media/CFFMpegMp4.h"

extern "C" {
#include <libavutil/log.h>
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    av_log_set_level(AV_LOG_QUIET);
    static const std::string path = "/tmp/mp4_writer_fuzz_" + std::to_string(getpid()) + ".mp4";
    if (size < 1) return 0;
    const size_t step = (size_t)(data[0] % 61) * 17 + 1;
    data++;
    size--;
    {
        FILE_LIB::CFFMpegMp4 w(path.c_str());
        w.Open();
        for (size_t i = 0; i < size; i += step) w.Write(data + i, (int)(size - i < step ? size - i : step));
        w.Close();
    }
    std::remove(path.c_str());
    return 0;
}
