#pragma once
#include <cstddef>
#include <cstdint>

// Checks the box layout of an ISO media file (MP4, MOV, fragmented MP4) against the file's
// size before a demuxer sees it. FFmpeg's demuxer believes the counts of its sample tables:
// a 2 KB file whose "trun" declares 83 million samples had it allocate gigabytes and spin for
// seconds. A table whose entries cannot fit in its box, or samples beyond one a byte of the
// file, are refused here. Files that are not ISO media pass unchecked; a box cut short by the
// end of the file (a recording that ended with the program) is read as far as it goes.
namespace FILE_LIB {

// 0 when the file may be handed to a demuxer; ISO_BOX_REFUSED with the reason in *why (a
// static text) when it may not; ISO_BOX_UNREADABLE when it cannot be read.
constexpr int ISO_BOX_REFUSED = -99997;
constexpr int ISO_BOX_UNREADABLE = -99998;
int CheckIsoMediaFile(const char* path, const char** why = nullptr);
int CheckIsoMediaBytes(const uint8_t* data, size_t len, const char** why = nullptr);

} // namespace FILE_LIB
