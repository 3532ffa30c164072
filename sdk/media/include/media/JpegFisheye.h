#pragma once
#include <cstdint>

// Fisheye lens parameters in JPEG files: a private APP15 section right after SOI, written
// from a fisheye info frame's payload and read back (also from inside an APP1 "Exif" section).

struct FisheyeExifParams {
    int32_t kind;  // low byte from FD00; preset to 255 (none) by the caller
    int32_t p1;    // FD01
    int32_t p2;    // FD02, FD03 or FD0B
    int32_t p4, p5, p6, p7, p8, p9, p10;  // FD04 .. FD0A
};

// Writer parameters of the kinds: {p1, p2} for kinds 3 and 5, ten values for kind 4.
struct FisheyeInfo3 { int32_t p1, p2; };
struct FisheyeInfo4 { int32_t v[10]; };

int FisheyeParamsFromInfo3(FisheyeInfo3* params, const unsigned char* payload);
int FisheyeParamsFromInfo5(FisheyeInfo3* params, const unsigned char* payload);
int FisheyeParamsFromInfo4(FisheyeInfo4* params, const unsigned char* payload);

// layout 1 kind 3, 2 kind 5, 0 kind 4 (params: FisheyeInfo3* or FisheyeInfo4*). 0; -1 source
// not opened; -2 not a well-formed JPEG (target not created); -3 target not created. Source
// and target may be the same file.
int jpghead_rewrite(const char* source, const char* target, int layout, const void* params);
int jpghead_write_exif_kind3(const char* source, const char* target, const FisheyeInfo3* params);
int jpghead_write_exif_kind4(const char* source, const char* target, const FisheyeInfo4* params);
int jpghead_write_exif_kind5(const char* source, const char* target, const FisheyeInfo3* params);
// 0 when a section with the parameters was found, else -1 (params untouched).
int jpghead_read_exif(const char* path, FisheyeExifParams* params);
