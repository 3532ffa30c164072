/*
 * Tests recording to disk and the helpers around it. CMediaFile::Create picks a writer from the
 * file name and source kind, and the caller then opens it, writes frames, closes and deletes it.
 * XStreamParser supplies the frames to write and splits a finished recording again, so a raw file
 * can be compared both byte for byte and frame by frame. Other tests cover write errors, the
 * search for start codes and units in a byte stream, and the naming of index files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fstream>
#include <iterator>
#include "FrameBytes.h"
#include "TempDir.h"
#include "media/CFFMpegMp4.h"
#include "media/CIFrameToImage.h"
#include "media/CMediaFile.h"
#include "media/XStreamParser.h"

using namespace mediatest;
using namespace FILE_LIB;

namespace {

// A file that can't be opened also gives an empty result, so an empty return alone doesn't prove
// that the file exists.
Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool IsDir(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// The extension decides first, whatever its case, but an mp4 name with a picture as its source
// still gets the raw writer. A name without a dot gets the kind as its extension, or .H264 when
// the kind is too short to use.
TEST(MediaFile, FactoryChoosesWriterByNameAndSource) {
    TempDir tmp;
    struct Case { std::string name; const char* kind; int type; std::string wantName; };
    Case cases[] = {
        {"clip.MP4", "H264", EMEDIA_FILE_MP4, "clip.MP4"},
        {"clip.mp4", nullptr, EMEDIA_FILE_MP4, "clip.mp4"},
        {"clip.Mp4", "h264", EMEDIA_FILE_MP4, "clip.Mp4"},
        {"clip.mp4", "/x/pic.jpg", EMEDIA_FILE_RAW, "clip.mp4"},
        {"clip.avi", "h264", EMEDIA_FILE_AVI, "clip.avi"},
        {"clip.AVI", "H264", EMEDIA_FILE_AVI, "clip.AVI"},
        {"x.H264", "H264", EMEDIA_FILE_RAW, "x.H264"},
        {"x.h264", "H264", EMEDIA_FILE_RAW, "x.h264"},
        {"x.dat", "H264", EMEDIA_FILE_RAW, "x.dat"},
        {"x.fvideo", "H264", EMEDIA_FILE_RAW, "x.fvideo"},
        {"rec", "H264", EMEDIA_FILE_RAW, "rec.H264"},
        {"rec", "abc", EMEDIA_FILE_RAW, "rec.H264"},  // a kind under four characters counts as none
        {"a/b/rec", "H264", EMEDIA_FILE_RAW, "a/b/rec.H264"},
    };
    for (const Case& c : cases) {
        // The whole path is passed in, and the temp folder's own path has no dot, so only the
        // case's name decides whether an extension is added.
        CMediaFile* f = CMediaFile::Create((tmp / c.name).c_str(), c.kind);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->GetFileType(), c.type) << c.name << " / " << (c.kind ? c.kind : "null");
        EXPECT_EQ(std::string(f->GetFileName()), tmp / c.wantName);
        delete f;
    }
    // Create makes the folders of the path itself: nothing was opened here, yet a and a/b exist.
    EXPECT_TRUE(IsDir(tmp / "a"));
    EXPECT_TRUE(IsDir(tmp / "a/b"));
}

TEST(MediaFile, LongDotlessNameIsCut) {
    // 200 characters plus ".H264" exceed the limit of 127. The cut must fall on the stem, because
    // a lost extension would change the file's kind.
    std::string name(200, 'n');
    CMediaFile* f = CMediaFile::Create(name.c_str(), "H264");
    std::string got = f->GetFileName();
    EXPECT_LE(got.size(), 127u);
    EXPECT_TRUE(EndsWithNoCase(got.c_str(), ".H264"));
    delete f;
}

// A zero-length write succeeds even with nothing open. Any other write needs an open file, and a
// refused one leaves the byte count alone.
TEST(MediaFile, WriteRules) {
    TempDir tmp;
    CMediaFile f((tmp / "w.H264").c_str());
    EXPECT_EQ(f.Write("abc", 0), 0);
    EXPECT_EQ(f.Write("abc", 3), EMEDIA_FILE_ERR_WRITE);  // nothing open
    EXPECT_EQ(f.GetWrittenBytes(), 0u);
    ASSERT_EQ(f.Open(), 0);
    EXPECT_EQ(f.Write("abc", 3), 0);
    EXPECT_EQ(f.Write("abc", -1), EMEDIA_FILE_ERR_WRITE);
    EXPECT_EQ(f.GetWrittenBytes(), 3u);
    EXPECT_EQ(f.Close(), 0);
    // The count belongs to the open file and goes back to 0 at Close, so a caller who needs it
    // must read it first.
    EXPECT_EQ(f.GetWrittenBytes(), 0u);
    EXPECT_EQ(ReadAll(tmp / "w.H264"), (Bytes{'a', 'b', 'c'}));
    // Open truncates.
    ASSERT_EQ(f.OpenFile((tmp / "w.H264").c_str()), 0);
    f.Close();
    EXPECT_TRUE(ReadAll(tmp / "w.H264").empty());

    CMediaFile bad((tmp / "bad.H264").c_str());
    // Nothing can be created under /proc, so the open fails even for root. The object then acts as
    // closed, and the next write is refused.
    EXPECT_EQ(bad.OpenFile("/proc/definitely/not/here.H264"), EMEDIA_FILE_ERR_OPEN);
    EXPECT_EQ(bad.Write("a", 1), EMEDIA_FILE_ERR_WRITE);
}

TEST(MediaFile, ShortWriteReportsFailureAndKeepsCount) {
    CMediaFile f("/dev/full");
    ASSERT_EQ(f.OpenFile("/dev/full"), 0);
    // One MiB is far more than a stdio buffer holds, so the data reaches the device, and the error
    // shows, within Write itself.
    std::vector<char> big(1 << 20, 'x');
    // The device answers every write with "no space": the code says so.
    EXPECT_EQ(f.Write(big.data(), (int)big.size()), EMEDIA_FILE_ERR_NO_SPACE);
    EXPECT_TRUE(f.HasWriteError());
    EXPECT_TRUE(f.NoSpace());
    EXPECT_LT(f.GetWrittenBytes(), big.size());
    // A small write goes into the library's buffer and fails only at its flush: the close
    // reports it all the same.
    CMediaFile g("/dev/full");
    ASSERT_EQ(g.OpenFile("/dev/full"), 0);
    EXPECT_EQ(g.Write("abc", 3), 0);
    EXPECT_EQ(g.Close(), EMEDIA_FILE_ERR_NO_SPACE);
}

TEST(MediaFile, AviStoresNoFrames) {
    TempDir tmp;
    CMediaFile* avi = CMediaFile::Create((tmp / "c.avi").c_str(), "h264");
    ASSERT_EQ(avi->Open(), 0);
    Bytes k = KeyFrame(10);
    XStreamParser p;
    p.PushData(k.data(), (int)k.size());
    // The frame comes out although no later bytes mark its end. The caller gets a reference and
    // must release it.
    FRAME_INFO* f = p.GetNextFrameFlush();
    ASSERT_NE(f, nullptr);
    // The AVI writer reports success but stores nothing, so callers can't tell from the result
    // that the frame was dropped.
    EXPECT_EQ(avi->WriteFrame(f), 0);
    avi->Close();
    EXPECT_TRUE(ReadAll(tmp / "c.avi").empty());
    delete avi;

    f->Release();
}

// A raw recording written through the factory's writer reads back frame for frame.
TEST(MediaFile, RawRecordingReadsBackFrameForFrame) {
    TempDir tmp;
    // Eight frames of all four kinds. Bytes(24, 3) with round brackets is 24 bytes of value 3;
    // braces would make two bytes.
    Bytes stream = Cat({Info(4, Bytes(24, 3)), KeyFrame(500), PFrame(40), Audio(320),
                        PFrame(41), KeyFrame(600, 8), Audio(320), PFrame(2)});
    XStreamParser in;
    in.PushData(stream.data(), (int)stream.size());
    CMediaFile* w = CMediaFile::Create((tmp / "rec").c_str(), "H264");
    ASSERT_EQ(w->Open(), 0);
    std::vector<Bytes> written;
    while (FRAME_INFO* f = in.GetNextFrameFlush()) {
        EXPECT_EQ(w->WriteFrame(f), 0);
        written.emplace_back(f->pFrame, f->pFrame + f->nFrameLength);
        f->Release();
    }
    // The raw writer adds no header or index of its own, so the count equals the stream's length.
    EXPECT_EQ(w->GetWrittenBytes(), stream.size());
    // Copied before the delete, since GetFileName returns the writer's own text. It also has the
    // .H264 that Create added to "rec".
    std::string name = w->GetFileName();
    w->Close();
    delete w;
    ASSERT_EQ(written.size(), 8u);

    Bytes file = ReadAll(name);
    EXPECT_EQ(file, stream);
    // A new parser, so nothing remembered from the first pass can help the second.
    XStreamParser back;
    // The recording is 1927 bytes, so it goes in as one piece; only a longer one would be cut at
    // 4096.
    for (size_t i = 0; i < file.size(); i += 4096)
        back.PushData(file.data() + i, (int)std::min<size_t>(4096, file.size() - i));
    size_t n = 0;
    while (FRAME_INFO* f = back.GetNextFrameFlush()) {
        // Keeps written[n] in range if the parser finds too many frames; the count after the loop
        // catches too few.
        ASSERT_LT(n, written.size());
        EXPECT_EQ(Bytes(f->pFrame, f->pFrame + f->nFrameLength), written[n]);
        n++;
        f->Release();
    }
    EXPECT_EQ(n, written.size());
}

TEST(AnnexB, StartCodesAndUnits) {
    int sl = 0;
    const uint8_t three[] = {0, 0, 1};
    EXPECT_EQ(FindStartCode(three, 3, &sl), 1);
    EXPECT_EQ(sl, 3);
    const uint8_t four[] = {0, 0, 0, 1};
    // The first three of the four bytes are all zero, so a code cut short by the length is not
    // reported.
    EXPECT_EQ(FindStartCode(four, 3, &sl), 0);
    EXPECT_EQ(FindStartCode(four, 4, &sl), 1);
    EXPECT_EQ(sl, 4);
    EXPECT_EQ(FindStartCode(nullptr, 4, &sl), 0);

    // Three units, at offsets 0, 8 and 15. The type is the low five bits of the byte after the
    // start code: 0x67 is 7, 0x68 is 8 and 0x65 is 5.
    Bytes units = {0, 0, 0, 1, 0x67, 1, 2, 3, 0, 0, 0, 1, 0x68, 4, 5, 0, 0, 1, 0x65, 9, 9, 9};
    int ul = 0;
    const uint8_t* u = FindNalUnit(units.data(), (int)units.size(), 8, &ul, &sl);
    ASSERT_EQ(u, units.data() + 8);
    EXPECT_EQ(sl, 4);
    // The length includes the start code: 4 + 3 bytes here. The last unit has no code after it and
    // runs to the end of the buffer, 3 + 4 bytes.
    EXPECT_EQ(ul, 7);
    u = FindNalUnit(units.data(), (int)units.size(), 5, &ul, &sl);
    ASSERT_EQ(u, units.data() + 15);
    EXPECT_EQ(sl, 3);
    EXPECT_EQ(ul, 7);
    // Type 6 is absent: the result is null and both lengths are set to 0, so old values can't be
    // taken for a find.
    u = FindNalUnit(units.data(), (int)units.size(), 6, &ul, &sl);
    EXPECT_EQ(u, nullptr);
    EXPECT_EQ(ul, 0);
    EXPECT_EQ(sl, 0);
    // No start code at the beginning: nothing found.
    EXPECT_EQ(GetNalUnit(units.data() + 5, 10, &ul, &sl), nullptr);
    // These ten bytes do hold a type 8 unit further in, but the search goes from unit to unit and
    // needs a start code at the very beginning.
    EXPECT_EQ(FindNalUnit(units.data() + 5, 10, 8, &ul, &sl), nullptr);
}

TEST(IFrameToImage, IndexNames) {
    TempDir tmp;
    SDK_SYSTEM_TIME b{2015, 10, 20, 0, 0, 0, 0, 0}, e{2015, 10, 20, 0, 0, 0, 9, 0};
    // The seventh time field is the seconds: 9 there gives the 09 at the end of the second stamp.
    EXPECT_EQ(CIFrameToImage::IndexName(b, e), "20151020000000_20151020000009.imsdb");
    CIFrameToImage noSlash(tmp.path.c_str());
    noSlash.SetIndexFile(b, e);
    // The folder is put before the name as it stands. Without a final slash the two run together,
    // so callers must pass the slash.
    EXPECT_EQ(noSlash.IndexFile(), tmp.path + "20151020000000_20151020000009.imsdb");

    CIFrameToImage idx((tmp.path + "/").c_str());
    // Setting the name creates no file. HasIndexFile looks at the disk and turns true only once a
    // file of that name exists.
    EXPECT_FALSE(idx.HasIndexFile(b, e));
    EXPECT_EQ(idx.SetIndexFile(b, e), 0);
    EXPECT_EQ(idx.ReadPos(), 0);
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // check.
    std::ofstream(idx.IndexFile()) << "x";
    EXPECT_TRUE(idx.HasIndexFile(b, e));
}
