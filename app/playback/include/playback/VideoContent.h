#pragma once
#include <cstdint>

// One minute of a day's recording map: record type (0 none, 1-4 a kind of recording) and
// the start and end second of the day it covers.
struct VIDEO_CONTENT {
    int32_t type = 0;
    int32_t start = 0;
    int32_t end = 0;
};
