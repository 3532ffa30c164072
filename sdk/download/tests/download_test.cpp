// Record downloads against a scripted device session, in virtual time on the test thread.
#include "DownloadFixture.h"

// Follows one by-file download through its messages: 5501 starts it, 4035 carries the request to
// the session, the answer yields 5116, each piece yields a 5118, and the end mark yields 5117 and
// a 4036 to the session.
TEST_F(Download, ByFileReportsProgressAndStoresTheWholeFile) {
    const std::string target = tmp / "rec.h264";
    // Set before the start, so that watchedFileThere on the later 5117 event speaks about this
    // target.
    g_watch = target;
    auto rec = FileRecord(2048, "/idea0/2024-05-06/001/10.00.00-10.59.59[R][@1][0].h264");
    // The test never deletes the object: it goes away by itself after the end, which the handle
    // check further down confirms. After that only h may be used, not d.
    auto* d = new CNetFileDownload(55, session->GetHandle(), &rec, target.c_str(), 31);
    const int h = d->GetHandle();
    XBASIC::PostNew(h, 5501);
    XBASIC::RunUntilIdle();
    auto asked = session->Of(4035);
    // An ASSERT, because asked[0] is read right below and an empty list must end the test here.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].p1, 1);  // channel
    EXPECT_EQ(asked[0].p2, 0);  // by file
    EXPECT_EQ(asked[0].text, target);
    EXPECT_EQ(asked[0].seq, 31);
    ASSERT_EQ(asked[0].record.size(), sizeof(H264_DVR_FILE_DATA));
    EXPECT_EQ(std::memcmp(asked[0].record.data(), &rec, sizeof rec), 0);

    // 0 accepts the start. The 7 has to come back as p1 of the 4036 stop request at the end.
    Answer(h, 0, 7);
    auto started = UiOf(5116);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].p1, 0);
    EXPECT_EQ(started[0].seq, 31);
    // The length stays in the record's unit of 1,024 bytes, while the progress events count bytes.
    // 10:00:00 to 10:59:59 is 3,599 seconds apart, and TotalTimes counts both end seconds, hence
    // 3600.
    EXPECT_EQ(started[0].text,
              "length=2048;beginTime=2024-05-06_10:00:00;endTime=2024-05-06_10:59:59;TotalTimes=3600");

    // 2,048 KB in 64 KB pieces; the last one carries the end mark.
    std::vector<uint8_t> piece(64 * 1024);
    std::vector<uint8_t> all;
    for (int i = 0; i < 32; ++i) {
        // Each piece starts at another byte value (0, 31, 62 and so on, modulo 256), so a lost,
        // doubled or swapped piece shows up in the final comparison.
        for (size_t k = 0; k < piece.size(); ++k) piece[k] = uint8_t(i * 31 + k);
        all.insert(all.end(), piece.begin(), piece.end());
        Data(h, piece.data(), piece.size(), i == 31 ? -1 : 0);
        if (i < 31) {
            EXPECT_FALSE(fs::exists(target)) << "the final name appears only when all came";
        }
    }
    auto progress = UiOf(5118);
    ASSERT_EQ(progress.size(), 32u);  // every piece while the count stays within the size
    for (size_t i = 0; i < progress.size(); ++i) {
        // p1 is the whole size in bytes, 2,048 * 1,024 = 2,097,152. p2 is the running total:
        // 65,536 after the first piece, and equal to p1 after the 32nd.
        EXPECT_EQ(progress[i].p1, 2097152);
        EXPECT_EQ(progress[i].p2, int((i + 1) * piece.size()));
        EXPECT_EQ(progress[i].text, target);
    }
    auto done = UiOf(5117);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].p1, 1);
    EXPECT_EQ(done[0].text, target);
    EXPECT_TRUE(done[0].watchedFileThere) << "the end is reported once the file has its final name";
    // The handle is checked only after the queue has drained, as the object's removal may still be
    // waiting there.
    XBASIC::RunUntilIdle();
    EXPECT_FALSE(XBASIC::IsValidHandle(h));
    EXPECT_EQ(ReadAll(target), all);
    EXPECT_FALSE(fs::exists(target + ".part"));
    // The device is told to stop (the transfer is over on its side too).
    auto stop = session->Of(4036);
    ASSERT_EQ(stop.size(), 1u);
    EXPECT_EQ(stop[0].p1, 7);
    EXPECT_EQ(stop[0].p2, 1);
}

// The first 16 bytes of the first piece must not reach the file, while the second piece is stored
// whole.
TEST_F(Download, PictureSkipsTheDeviceHeaderOfTheFirstPieceOnly) {
    const std::string target = tmp / "pic.jpg";
    auto rec = FileRecord(1, "/idea0/2024-05-06/001/10.00.00-10.00.00[R][@1][0].jpg");
    auto* d = new CNetFileDownload(55, session->GetHandle(), &rec, target.c_str(), 1);
    const int h = d->GetHandle();
    XBASIC::PostNew(h, 5501);
    XBASIC::RunUntilIdle();
    Answer(h, 0, 3);
    std::vector<uint8_t> first(100), second(50);
    for (size_t i = 0; i < first.size(); ++i) first[i] = uint8_t(i);
    // Values 200 to 249 do not occur in the first piece (0 to 99), so bytes cut from the wrong
    // piece cannot go unnoticed.
    for (size_t i = 0; i < second.size(); ++i) second[i] = uint8_t(200 + i);
    Data(h, first.data(), first.size());
    Data(h, second.data(), second.size(), -1);
    std::vector<uint8_t> want(first.begin() + 16, first.end());
    want.insert(want.end(), second.begin(), second.end());
    EXPECT_EQ(ReadAll(target), want);
    // Progress counts the bytes stored, not those received: 100 - 16 + 50 = 134, where 150 came
    // in.
    EXPECT_EQ(UiOf(5118).back().p2, int(want.size()));
}

// Refused three times: two restarts 4000 ms apart, then the device's code, no file, no object.
TEST_F(Download, ThreeRefusedStartsGiveUpAndDeleteTheTarget) {
    const std::string target = tmp / "r.h264";
    auto rec = FileRecord(10, "/idea0/x.h264");
    auto* d = new CNetFileDownload(55, session->GetHandle(), &rec, target.c_str(), 5);
    const int h = d->GetHandle();
    XBASIC::PostNew(h, 5501);
    XBASIC::RunUntilIdle();
    Answer(h, -99995, 0, "busy");
    // The first refusal stays inside the download. The UI hears of it only when the last attempt
    // has failed too.
    EXPECT_TRUE(UiOf(5116).empty());
    // The runtime's one-shot timers fire within its examination period (about 100 ms).
    XBASIC::RunFor(3990);
    EXPECT_EQ(session->Of(4035).size(), 1u);
    // 3,990 ms is just short of the 4,000 ms delay. Another 200 ms makes 4,190, past the delay
    // plus one examination period.
    XBASIC::RunFor(200);
    EXPECT_EQ(session->Of(4035).size(), 2u);
    Answer(h, -99995, 0, "busy");
    XBASIC::RunFor(3990);
    EXPECT_EQ(session->Of(4035).size(), 2u);
    XBASIC::RunFor(200);
    EXPECT_EQ(session->Of(4035).size(), 3u);
    Answer(h, -99995, 0, "busy");
    auto r = UiOf(5116);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].p1, -99995);
    EXPECT_EQ(r[0].text, "busy");
    XBASIC::RunUntilIdle();
    EXPECT_FALSE(XBASIC::IsValidHandle(h));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(target + ".part"));
    // Longer than two restart delays, so a timer left running would show up as a fourth request.
    XBASIC::RunFor(10000);
    EXPECT_EQ(session->Of(4035).size(), 3u);
}

// A session that is gone counts as a refusal: the download ends instead of waiting forever.
TEST_F(Download, DeadSessionEndsTheDownload) {
    auto rec = FileRecord(10, "/idea0/x.h264");
    // A handle with no session behind it, so nobody ever answers the 4035 request.
    auto* d = new CNetFileDownload(55, 0x7fff0001, &rec, (tmp / "g.h264").c_str(), 5);
    const int h = d->GetHandle();
    XBASIC::PostNew(h, 5501);
    // Covers both restart delays: 2 * 4,000 ms plus up to about 100 ms of timer lag each is some
    // 8,200 ms, below 9,000.
    XBASIC::RunFor(9000);
    ASSERT_EQ(UiOf(5116).size(), 1u);
    EXPECT_LT(UiOf(5116)[0].p1, 0);
    EXPECT_FALSE(XBASIC::IsValidHandle(h));
}

// 5530 in the middle: the stop request is queued first at the device, then the answer.
TEST_F(Download, StopDuringTransferStopsTheDeviceAndAnswers) {
    const std::string target = tmp / "s.h264";
    auto rec = FileRecord(100, "/idea0/x.h264");
    auto* d = new CNetFileDownload(55, session->GetHandle(), &rec, target.c_str(), 5);
    const int h = d->GetHandle();
    XBASIC::PostNew(h, 5501);
    XBASIC::RunUntilIdle();
    Answer(h, 0, 12);
    std::vector<uint8_t> piece(1000, 7);
    // No end mark, so the transfer is still open when the stop arrives.
    Data(h, piece.data(), piece.size());
    // A busy session: more waits in its queue than it handles in one turn. The stop request
    // goes ahead of what still waits.
    for (int i = 0; i < 30; ++i) XBASIC::PostNew(session->GetHandle(), 4444);
    // Posted after the 30 fillers, so in plain queue order the resulting stop request would come
    // behind all of them.
    XBASIC::PostNew(h, 5530, 0, 0, 0, nullptr, nullptr, 66);
    XBASIC::RunUntilIdle();
    auto stop = session->Of(4036);
    ASSERT_EQ(stop.size(), 1u);
    EXPECT_EQ(stop[0].p1, 12);
    // It is enough that the stop overtakes the last filler; how many the session handled before it
    // is left open.
    EXPECT_LT(stop[0].order, session->Of(4444).back().order);
    auto answered = UiOf(5530);
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_EQ(answered[0].p1, 0);
    EXPECT_EQ(answered[0].text, "");
    EXPECT_FALSE(XBASIC::IsValidHandle(h));
    // What came is not the recording: nothing under the final name, no part file left.
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(target + ".part"));
}

// A 4019 that arrives while the recording is incomplete ends the download with -99988 in 5117, and
// neither the target nor its part file remains.
TEST_F(Download, DeviceEndReportsAnError) {
    const std::string target = tmp / "e.h264";
    auto rec = FileRecord(100, "/idea0/x.h264");
    auto* d = new CNetFileDownload(55, session->GetHandle(), &rec, target.c_str(), 5);
    const int h = d->GetHandle();
    XBASIC::PostNew(h, 5501);
    XBASIC::RunUntilIdle();
    Answer(h, 0, 12);
    XBASIC::PostNew(h, 4019);
    XBASIC::RunUntilIdle();
    ASSERT_EQ(UiOf(5117).size(), 1u);
    EXPECT_EQ(UiOf(5117)[0].p1, -99988);
    EXPECT_FALSE(XBASIC::IsValidHandle(h));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(target + ".part"));
}

// Into ".mp4": progress each second from the MP4 writer's key-frame time; the file opens.
TEST_F(Download, ByTimeIntoMp4ReportsProgressFromKeyFrameTimes) {
    const std::string target = tmp / "t.mp4";
    g_watch = target;
    auto f = Find();
    auto* d = new CNetFileDownloadByTime(55, "dev", &f, target.c_str(), 8, session->GetHandle());
    const int h = d->GetHandle();
    XBASIC::PostNew(h, 5501);
    XBASIC::RunUntilIdle();
    auto asked = session->Of(4035);
    ASSERT_EQ(asked.size(), 1u);
    // p2 tells the two kinds of request apart: 1 by time, 0 by file. The record sent along is then
    // the search range instead of a file entry.
    EXPECT_EQ(asked[0].p2, 1);
    EXPECT_EQ(asked[0].record.size(), sizeof(H264_DVR_FINDINFO));
    Answer(h, 0, 4);
    ASSERT_EQ(UiOf(5116).size(), 1u);
    // Unlike the by-file start there is no length here, so progress can only be measured in time.
    EXPECT_EQ(UiOf(5116)[0].text, "beginTime=2024-05-06_10:00:00;endTime=2024-05-06_10:01:00");

    const std::string s = Recording(4);
    const size_t quarter = s.size() / 4;
    for (int i = 0; i < 4; ++i) {
        // The last piece also takes the remainder of the division: 1,003 bytes would go as 250,
        // 250, 250 and 253.
        const size_t a = quarter * size_t(i), n = i == 3 ? s.size() - a : quarter;
        Data(h, s.data() + a, n);
        // Lets a second of virtual time pass after each piece, because progress here comes from a
        // timer and not from the arrival of data.
        XBASIC::RunFor(1000);
    }
    auto p = UiOf(5118);
    ASSERT_GE(p.size(), 2u);
    int last = 0;
    for (auto& e : p) {
        // The total is the length of the requested range in seconds, 10:00:00 to 10:01:00, and p2
        // is the position reached within it.
        EXPECT_EQ(e.p1, 60);
        EXPECT_GE(e.p2, last);
        EXPECT_GT(e.p2, 0);
        EXPECT_EQ(e.text, "");
        EXPECT_EQ(e.seq, 0);
        last = e.p2;
    }
    EXPECT_GE(last, 2);
    // The end mark may come without any data, and must still complete the file.
    Data(h, "", 0, -1);
    ASSERT_EQ(UiOf(5117).size(), 1u);
    // Success is 0 for a by-time download, whereas the by-file one reports 1, so a caller cannot
    // test both kinds for the same value.
    EXPECT_EQ(UiOf(5117)[0].p1, 0);
    EXPECT_TRUE(UiOf(5117)[0].watchedFileThere) << "the end is reported once the file has its final name";
    EXPECT_TRUE(fs::exists(target));
    EXPECT_GT(fs::file_size(target), 1000u);
    EXPECT_FALSE(XBASIC::IsValidHandle(h));
}

// A raw target has no MP4 writer to supply key-frame times, so no 5118 is sent, and the stream
// must land in the file byte for byte.
TEST_F(Download, ByTimeIntoRawTargetReportsNoProgress) {
    const std::string target = tmp / "t.h264";
    auto f = Find();
    auto* d = new CNetFileDownloadByTime(55, "dev", &f, target.c_str(), 8, session->GetHandle());
    const int h = d->GetHandle();
    XBASIC::PostNew(h, 5501);
    XBASIC::RunUntilIdle();
    Answer(h, 0, 4);
    const std::string s = Recording(2);
    Data(h, s.data(), s.size());
    // Three seconds give a once-a-second report ample chance to appear before its absence is
    // checked.
    XBASIC::RunFor(3000);
    EXPECT_TRUE(UiOf(5118).empty());
    Data(h, "", 0, -1);
    auto bytes = ReadAll(target);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), s);
}
