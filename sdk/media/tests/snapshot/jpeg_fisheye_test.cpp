/*
 * Checks how fisheye parameters are stored in and read back from a JPEG header. Each test encodes
 * a small picture into its own temporary directory, then writes a parameter section with the
 * library or splices one in by hand. The result is checked both as raw bytes and through
 * jpghead_read_exif, so a matching mistake in writer and reader would still show up in the byte
 * checks.
 */
#include <gtest/gtest.h>
#include <fstream>
#include <iterator>
#include "../frames/TempDir.h"
#include "media/CConvertToJPEG.h"
#include "media/JpegFisheye.h"

using mediatest::TempDir;
using Bytes = std::vector<uint8_t>;

namespace {

// A file that can't be opened gives an empty vector, not an error.
Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteAll(const std::string& path, const Bytes& b) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before a test reads it.
    std::ofstream(path, std::ios::binary).write((const char*)b.data(), (long)b.size());
}

std::string MakeJpeg(const TempDir& tmp, const std::string& name) {
    // One luma byte per pixel plus half as much chroma: 512 + 256 = 768 bytes, all mid-grey.
    Bytes pic((size_t)32 * 16 * 3 / 2, 0x80);
    std::string path = tmp / name;
    // EXPECT is used because ASSERT returns without a value and can't compile in a function that
    // returns a string.
    EXPECT_EQ(SaveYUVImage(path.c_str(), pic.data(), 32, 16, 0), 0);
    return path;
}

int CountMarker(const Bytes& f, uint8_t m) {
    int n = 0;
    // Sections before the scan only: stop at SOS.
    size_t pos = 2;
    while (pos + 4 <= f.size() && f[pos] == 0xFF && f[pos + 1] != 0xDA) {
        if (f[pos + 1] == m) n++;
        // The big-endian length counts its own two bytes but not the marker, so a length of 40
        // moves pos by 42.
        pos += 2 + ((f[pos + 2] << 8) | f[pos + 3]);
    }
    return n;
}

} // namespace

TEST(JpegFisheye, Kind3SectionRightAfterSoi) {
    TempDir tmp;
    std::string path = MakeJpeg(tmp, "a.jpg");
    Bytes before = ReadAll(path);
    uint8_t payload[1] = {10};
    FisheyeInfo3 p{};
    ASSERT_EQ(FisheyeParamsFromInfo3(&p, payload), 0);
    // Source and target are the same path, so this also covers rewriting in place.
    ASSERT_EQ(jpghead_write_exif_kind3(path.c_str(), path.c_str(), &p), 0);
    Bytes after = ReadAll(path);
    // SOI, the marker, length 40, an entry count of 3, then three 12-byte entries: tag, type 4,
    // count 1, value.
    const Bytes want = {0xFF, 0xD8, 0xFF, 0xEF, 0x00, 0x28, 0x00, 0x03,
                        0xFD, 0x00, 0x00, 0x04, 0, 0, 0, 1, 0, 0, 0, 3,
                        0xFD, 0x01, 0x00, 0x04, 0, 0, 0, 1, 0, 0, 0, 0,
                        0xFD, 0x02, 0x00, 0x04, 0, 0, 0, 1, 0, 0, 0, 10};
    ASSERT_GE(after.size(), want.size());
    EXPECT_EQ(Bytes(after.begin(), after.begin() + (long)want.size()), want);
    EXPECT_EQ(after.size(), before.size() + 42);  // marker and a length of 40
    // Past the two SOI bytes, the original must follow the 42 inserted bytes unchanged.
    EXPECT_TRUE(std::equal(before.begin() + 2, before.end(), after.begin() + 44));
    FisheyeExifParams r{};
    // A value no test stores, so a later match proves the reader set the field.
    r.kind = 255;
    ASSERT_EQ(jpghead_read_exif(path.c_str(), &r), 0);
    EXPECT_EQ(r.kind, 3);
    EXPECT_EQ(r.p1, 0);
    EXPECT_EQ(r.p2, 10);
}

TEST(JpegFisheye, ExistingSectionReplacedAndKind4Values) {
    TempDir tmp;
    std::string path = MakeJpeg(tmp, "b.jpg");
    uint8_t k5[1] = {7};
    FisheyeInfo3 p5{};
    FisheyeParamsFromInfo5(&p5, k5);
    ASSERT_EQ(jpghead_write_exif_kind5(path.c_str(), path.c_str(), &p5), 0);
    // 16-bit fields are little-endian: FB FF is -5, 20 03 is 800 and 38 FF is -200. The last two
    // bytes are single-byte values.
    uint8_t k4[14] = {1, 2, 0xFB, 0xFF, 100, 0, 0x20, 0x03, 0xE0, 0x01, 0x38, 0xFF, 0x7F, 0x80};
    FisheyeInfo4 p4{};
    ASSERT_EQ(FisheyeParamsFromInfo4(&p4, k4), 0);
    std::string out = tmp / "c.jpg";
    ASSERT_EQ(jpghead_write_exif_kind4(path.c_str(), out.c_str(), &p4), 0);
    Bytes f = ReadAll(out);
    EXPECT_EQ(CountMarker(f, 0xEF), 1) << "the old section is dropped";
    EXPECT_EQ(f[2], 0xFF);
    EXPECT_EQ(f[3], 0xEF);
    // Ten 12-byte entries plus the length and count fields: 120 + 4 = 124.
    EXPECT_EQ((f[4] << 8) | f[5], 124);
    // FD04 holds -5 sign-extended.
    const Bytes fd04 = {0xFD, 0x04, 0x00, 0x04, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFB};
    EXPECT_TRUE(std::search(f.begin(), f.end(), fd04.begin(), fd04.end()) != f.end());
    FisheyeExifParams r{};
    r.kind = 255;
    ASSERT_EQ(jpghead_read_exif(out.c_str(), &r), 0);
    EXPECT_EQ(r.kind, 4);
    EXPECT_EQ(r.p1, 1);
    EXPECT_EQ(r.p2, 2);
    // The reader returns the stored FFFFFFFB with its top byte cleared, so the sign survives only
    // in the low 16 bits, hence the cast below.
    EXPECT_EQ(r.p4, 0x00FFFFFB);
    EXPECT_EQ((int16_t)r.p4, -5);
    EXPECT_EQ(r.p5, 100);
    EXPECT_EQ(r.p6, 800);
    EXPECT_EQ(r.p7, 480);
    EXPECT_EQ((int16_t)r.p8, -200);
    EXPECT_EQ(r.p9, 127);
    EXPECT_EQ((int8_t)r.p10, -128);
}

TEST(JpegFisheye, RefusedAndAbsent) {
    TempDir tmp;
    std::string path = MakeJpeg(tmp, "d.jpg");
    Bytes f = ReadAll(path);
    Bytes cut(f.begin(), f.end() - 1);  // no longer ends in FF D9
    WriteAll(tmp / "cut.jpg", cut);
    FisheyeInfo3 p{0, 1};
    EXPECT_EQ(jpghead_write_exif_kind3((tmp / "cut.jpg").c_str(), (tmp / "out.jpg").c_str(), &p), -2);
    EXPECT_TRUE(ReadAll(tmp / "out.jpg").empty());
    // ReadAll can't tell a missing file from an empty one, so opening it settles that.
    std::ifstream probe(tmp / "out.jpg");
    EXPECT_FALSE(probe.good()) << "target not created";
    EXPECT_EQ(jpghead_write_exif_kind3((tmp / "none.jpg").c_str(), (tmp / "out.jpg").c_str(), &p), -1);
    WriteAll(tmp / "text.jpg", Bytes{'h', 'e', 'l', 'l', 'o'});
    EXPECT_EQ(jpghead_write_exif_kind3((tmp / "text.jpg").c_str(), (tmp / "out.jpg").c_str(), &p), -2);
    // The source is valid here, so -3 comes from the target, which can't be created under /proc.
    EXPECT_EQ(jpghead_write_exif_kind3(path.c_str(), "/proc/no/such/x.jpg", &p), -3);
    EXPECT_EQ(FisheyeParamsFromInfo3(nullptr, nullptr), -1);
    FisheyeExifParams r{};
    r.kind = 255;
    EXPECT_EQ(jpghead_read_exif(path.c_str(), &r), -1);
    // A failed read leaves the caller's kind untouched.
    EXPECT_EQ(r.kind, 255);
    EXPECT_EQ(jpghead_read_exif((tmp / "none.jpg").c_str(), &r), -1);
}

TEST(JpegFisheye, ReadsEntriesInsideExifSection) {
    TempDir tmp;
    std::string path = MakeJpeg(tmp, "e.jpg");
    Bytes f = ReadAll(path);
    // APP1: "Exif" 00 00, TIFF header, an IFD count and two entries in our tag space.
    Bytes data = {'E', 'x', 'i', 'f', 0, 0, 0x4D, 0x4D, 0, 0x2A, 0, 0, 0, 8, 0, 2,
                  0xFD, 0x00, 0x00, 0x04, 0, 0, 0, 1, 0, 0, 0, 5,
                  0xFD, 0x0B, 0x00, 0x04, 0, 0, 0, 1, 0, 0, 0, 42, 0, 0, 0, 0};
    // 44 data bytes plus the length field itself give 46.
    uint16_t len = (uint16_t)(data.size() + 2);
    Bytes app1 = {0xFF, 0xE1, (uint8_t)(len >> 8), (uint8_t)len};
    app1.insert(app1.end(), data.begin(), data.end());
    // Goes directly after SOI, ahead of the encoder's own sections.
    f.insert(f.begin() + 2, app1.begin(), app1.end());
    WriteAll(path, f);
    FisheyeExifParams r{};
    r.kind = 255;
    ASSERT_EQ(jpghead_read_exif(path.c_str(), &r), 0);
    EXPECT_EQ(r.kind, 5);
    // For kind 5 the value of tag FD0B lands in p2, the field that tag FD02 fills for kind 3.
    EXPECT_EQ(r.p2, 42);
}
