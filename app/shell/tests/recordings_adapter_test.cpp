// The recordings adapter: each answer of a day search, file search, download or cloud query
// comes out as its typed signal with values copied out of the record; unreadable answers come
// out as errors.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <cstring>
#include <functional>
#include <vector>

#include "TeskSDK/TeskMessages.h"
#include "AnswerPump.h"
#include "shell/RecordingsAdapter.h"

namespace {

// A minute-map answer: the answer's head, then channel blocks of a head and 720 bytes each.
std::vector<uint8_t> MapAnswer(std::vector<std::pair<int, uint8_t>> bytes, uint8_t secondChannelFill = 0) {
    // The size is 4 + 32 * 724 = 23172: a 4-byte head, then blocks of a 4-byte head and 720 map
    // bytes. The first channel's map therefore starts at byte 8, and the second's at 8 + 724 =
    // 732.
    std::vector<uint8_t> a(23172, 0);
    for (auto [i, b] : bytes) a[8 + i] = b;
    std::memset(a.data() + 8 + 724, secondChannelFill, 720);
    return a;
}

H264_DVR_FILE_DATA File(const char* name, int size, int hour) {
    H264_DVR_FILE_DATA f;
    // The whole record is zeroed, padding included, because one test compares raw bytes with
    // memcmp. This also supplies the terminator that strncpy leaves out when a name reaches its
    // limit of one byte less than the field.
    std::memset(&f, 0, sizeof f);
    f.ch = 2;
    f.size = size;
    std::strncpy(f.sFileName, name, sizeof f.sFileName - 1);
    f.stBeginTime = SDK_SYSTEM_TIME{2017, 3, 5, 0, hour, 0, 0, 0};
    f.stEndTime = SDK_SYSTEM_TIME{2017, 3, 5, 0, hour, 30, 0, 0};
    f.StreamType = 1;
    return f;
}

TEST(RecordingsAdapter, DayMapIsCopiedMinuteByMinute) {
    RecordingsAdapter a;
    QSignalSpy spy(&a, &RecordingsAdapter::dayMapFound);
    // Byte 0: minute 0 kind 1, minute 1 kind 5; byte 719: minute 1439 kind 2. The second
    // channel's block is not read.
    const auto block = MapAnswer({{0, 0x51}, {719, 0x20}}, 0x33);
    // The last argument, 7, is the sequence number that must come back as the signal's third
    // value. Each map byte holds two minutes, the low half first: 0x51 gives 1 for minute 0 and 5
    // for minute 1, and 0x20 in byte 719 gives 0 for minute 1438 and 2 for minute 1439.
    IOS_PostMsgWithData(a.receiver(), TeskMsg::EMSG_DEV_FIND_FILE, 0, 0, 0, nullptr, block.data(), int(block.size()), 7);
    ASSERT_TRUE(PumpAnswersUntil([&] { return spy.size() == 1; }));
    const auto args = spy.takeFirst();
    EXPECT_TRUE(args[0].value<SdkResult>().ok());
    const RecordDayMap m = args[1].value<RecordDayMap>();
    ASSERT_EQ(m.codes.size(), RecordDayMap::kMinutes);
    EXPECT_EQ(m.codeAt(0), 1);
    EXPECT_EQ(m.codeAt(1), 5);
    EXPECT_EQ(m.codeAt(2), 0);
    EXPECT_EQ(m.codeAt(1438), 0);
    EXPECT_EQ(m.codeAt(1439), 2);
    EXPECT_EQ(m.codeAt(1440), 0);  // outside the day: nothing
    EXPECT_EQ(args[2].toInt(), 7);
}

// Every search whose answer cannot be used says so with a result below 0 and no values; a
// search that cannot be asked at all (no such device) is answered so too, with the code its
// call returned (the screen waiting for it would wait for good).
TEST(RecordingsAdapter, UnreadableSearchAnswersAreErrors) {
    // A row either describes a message to post (id, parameters, with or without the 64 data bytes)
    // or carries an ask function. When ask is set, the id, parameters, withData and expected are
    // not used: the code that ask returns becomes the expected one.
    struct Case {
        const char* what;
        int id, param1, param2;
        bool withData;
        int expected;
        std::function<int(RecordingsAdapter&)> ask = nullptr;  // asked of the adapter instead
    };
    const H264_DVR_FINDINFO anyFiles{};
    const std::vector<uint8_t> anyDay(88, 0);
    const QString nowhere = QStringLiteral("no-such-device");
    // The rows separate the reasons for an error. The first gives a negative param1 together with
    // data, so the device's code has to win over the buffer. The cloud rows with -1 and 100001
    // also bring data, so it is the count alone that makes them unusable.
    const Case cases[] = {
        {"day map: the device's error", TeskMsg::EMSG_DEV_FIND_FILE, -11301, 0, true, -11301},
        {"day map: no map", TeskMsg::EMSG_DEV_FIND_FILE, 0, 0, false, RecordingsAdapter::kBadAnswer},
        {"files: the device's error", TeskMsg::EMSG_DEV_FIND_FILE_BY_TIME, -11302, 0, false, -11302},
        {"files: a count without records", TeskMsg::EMSG_DEV_FIND_FILE_BY_TIME, 3, 0, false,
         RecordingsAdapter::kBadAnswer},
        {"cloud sections: the server's error", TeskMsg::EMSG_CD_Media_TimeSect, -604000, 0, false, -604000},
        {"cloud sections: a negative count", TeskMsg::EMSG_CD_Media_TimeSect, 0, -1, true, RecordingsAdapter::kBadAnswer},
        {"cloud sections: more than a day holds", TeskMsg::EMSG_CD_Media_TimeSect, 0, 100001, true,
         RecordingsAdapter::kBadAnswer},
        {"cloud sections: a count without sections", TeskMsg::EMSG_CD_Media_TimeSect, 0, 2, false,
         RecordingsAdapter::kBadAnswer},
        {"cloud days: the server's error", TeskMsg::EMSG_CD_Media_Dates, -604001, 4, false, -604001},
        {"day map: not asked", 0, 0, 0, false, 0,
         [&](RecordingsAdapter& a) { return a.findDayMap(nowhere, anyDay.data(), 8000, 0); }},
        {"files: not asked", 0, 0, 0, false, 0,
         [&](RecordingsAdapter& a) { return a.findFilesByTime(nowhere, anyFiles, 64, 8000, 0); }},
        {"cloud sections: not asked", 0, 0, 0, false, 0,
         [&](RecordingsAdapter& a) { return a.cloudSections(nowhere, 0, 2, 1488672000, 0); }},
    };
    const std::vector<uint8_t> data(64, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new adapter for each row keeps the count limit set by one row's findFilesByTime from
        // reaching the next row. got starts at 1 and empty at false, so a row that gets no answer
        // cannot pass on the starting values.
        RecordingsAdapter a;
        SdkResult got{1};
        bool empty = false;
        int calls = 0;
        QObject::connect(&a, &RecordingsAdapter::dayMapFound, [&](SdkResult r, const RecordDayMap& m, int) {
            got = r, empty = m.codes.isEmpty(), ++calls;
        });
        QObject::connect(&a, &RecordingsAdapter::filesFound, [&](SdkResult r, const QList<RecordingFile>& f, int) {
            got = r, empty = f.isEmpty(), ++calls;
        });
        QObject::connect(&a, &RecordingsAdapter::cloudSectionsFound,
                         [&](SdkResult r, const QList<CloudSection>& s, int) { got = r, empty = s.isEmpty(), ++calls; });
        QObject::connect(&a, &RecordingsAdapter::cloudDatesFound, [&](SdkResult r, int days, int) {
            got = r, empty = days == 0, ++calls;
        });
        int expected = c.expected;
        if (c.ask) {
            // The call returns its failure at once, but the matching signal has to wait for the
            // message pump, so calls must still be 0 when the call is over.
            expected = c.ask(a);
            EXPECT_LT(expected, 0) << "asked of no device";
            EXPECT_EQ(calls, 0) << "answered before the screen could wait for it";
        } else {
            IOS_PostMsgWithData(a.receiver(), c.id, c.param1, c.param2, 0, nullptr,
                                c.withData ? data.data() : nullptr, c.withData ? int(data.size()) : 0, 0);
        }
        ASSERT_TRUE(PumpAnswersUntil([&] { return calls == 1; }));
        EXPECT_EQ(got.code, expected);
        EXPECT_FALSE(got.ok());
        EXPECT_TRUE(empty);
    }
}

TEST(RecordingsAdapter, FilesAreCopiedOutOfTheRecordsUpToTheAskedCount) {
    RecordingsAdapter a;
    QList<RecordingFile> got;
    int calls = 0;
    QObject::connect(&a, &RecordingsAdapter::filesFound, [&](SdkResult r, const QList<RecordingFile>& f, int seq) {
        // The search only sets the count to read; asked of no device, it is answered as failed.
        if (!r.ok()) return;
        EXPECT_EQ(seq, 3);
        got = f;
        ++calls;
    });
    H264_DVR_FINDINFO q{};
    a.findFilesByTime(QStringLiteral("no-such-device"), q, 2, 100, 3);
    // A name filling its whole field, unterminated, stops at the field's end.
    H264_DVR_FILE_DATA files[3] = {File("/idea0/2017-03-05/001.h264", 2048, 8), File("", 10, 9), File("c", 1, 10)};
    std::memset(files[1].sFileName, 'n', sizeof files[1].sFileName);
    // Three announced where two were asked for: only two are read.
    IOS_PostMsgWithData(a.receiver(), TeskMsg::EMSG_DEV_FIND_FILE_BY_TIME, 3, 0, 0, nullptr, files, sizeof files, 3);
    ASSERT_TRUE(PumpAnswersUntil([&] { return calls > 0 && !got.isEmpty(); }));
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].fileName, QStringLiteral("/idea0/2017-03-05/001.h264"));
    EXPECT_EQ(got[0].sizeKiB, 2048);
    EXPECT_EQ(got[0].channel, 2);
    EXPECT_EQ(got[0].streamType, 1);
    EXPECT_EQ(got[0].begin.hour, 8);
    EXPECT_EQ(got[0].end.minute, 30);
    EXPECT_EQ(got[1].fileName, QString(int(sizeof files[1].sFileName), QLatin1Char('n')));
    // Back into the entry point's record: the name cut to its field and terminated.
    const H264_DVR_FILE_DATA back = got[1].toFileData();
    // The round trip loses one character: a name of N bytes comes back with N - 1 and a zero byte
    // in the last place. strnlen keeps the check inside the field if that zero byte is not there.
    EXPECT_EQ(strnlen(back.sFileName, sizeof back.sFileName), sizeof back.sFileName - 1);
    const H264_DVR_FILE_DATA first = got[0].toFileData();
    // The comparison stops at the offset of hWnd, so that member and what follows it may differ.
    // The part before it is compared as raw bytes, including the unused bytes after the name,
    // which File zeroed.
    EXPECT_EQ(std::memcmp(&first, &files[0], offsetof(H264_DVR_FILE_DATA, hWnd)), 0);
}

TEST(RecordingsAdapter, AnEmptyFileListIsNoError) {
    RecordingsAdapter a;
    QSignalSpy spy(&a, &RecordingsAdapter::filesFound);
    // A count of 0 with no buffer is a valid answer: nothing was found. The same message with a
    // count of 3 and no buffer is an error in the table above, so the count decides whether a null
    // pointer is acceptable.
    IOS_PostMsgWithData(a.receiver(), TeskMsg::EMSG_DEV_FIND_FILE_BY_TIME, 0, 0, 0, nullptr, nullptr, 0, 0);
    ASSERT_TRUE(PumpAnswersUntil([&] { return spy.size() == 1; }));
    EXPECT_TRUE(spy[0][0].value<SdkResult>().ok());
    EXPECT_TRUE(spy[0][1].value<QList<RecordingFile>>().isEmpty());
}

TEST(RecordingsAdapter, DownloadReportsCarryTheirDownloadAndStage) {
    RecordingsAdapter a;
    std::vector<DownloadReport> got;
    QObject::connect(&a, &RecordingsAdapter::download, [&](const DownloadReport& d) { got.push_back(d); });
    // The messages go straight into OnTeskSDKResult instead of through the queue, so each signal
    // has been delivered when report returns. No pumping is needed, and got keeps the order of the
    // calls.
    auto report = [&](int sender, int id, int p1, int p2, const char* str = nullptr) {
        MsgContent m{};
        m.sender = sender;
        m.id = id;
        m.param1 = p1;
        m.param2 = p2;
        m.str = str;
        a.OnTeskSDKResult(&m);
    };
    report(41, TeskMsg::EMSG_ON_FILE_DOWNLOAD, 0, 0);
    // param1 is the whole and param2 the part done: 250 of 1000 gives a fraction of 0.25. The path
    // arrives in str, which the other calls leave null.
    report(41, TeskMsg::EMSG_ON_FILE_DLD_POS, 1000, 250, "/v/a.mp4");
    report(41, TeskMsg::EMSG_ON_FILE_DLD_POS, 1000, 5000);  // past the whole: cut
    report(41, TeskMsg::EMSG_ON_FILE_DLD_COMPLETE, 0, 0);
    // Here param1 carries an error code where the total would be. It has to be taken as the
    // result, with the total left at 0, or the code would enter the fraction as a size.
    report(42, TeskMsg::EMSG_ON_FILE_DLD_POS, EE_NO_SPACE, 0);
    report(43, TeskMsg::EMSG_ON_FILE_DLD_COMPLETE, EE_NO_SPACE, 0);
    report(44, TeskMsg::EMSG_ON_FILE_DLD_POS, 0, 0);  // nothing of nothing
    ASSERT_EQ(got.size(), 7u);
    EXPECT_EQ(got[0].stage, DownloadStage::Started);
    EXPECT_EQ(got[0].handle, 41);
    EXPECT_EQ(got[1].stage, DownloadStage::Progress);
    EXPECT_DOUBLE_EQ(got[1].fraction(), 0.25);
    EXPECT_EQ(got[1].path, QStringLiteral("/v/a.mp4"));
    EXPECT_DOUBLE_EQ(got[2].fraction(), 1.0);
    EXPECT_EQ(got[3].stage, DownloadStage::Finished);
    EXPECT_TRUE(got[3].result.ok());
    EXPECT_FALSE(got[4].result.ok());
    EXPECT_TRUE(got[4].noSpace());
    EXPECT_EQ(got[4].total, 0);
    EXPECT_EQ(got[5].stage, DownloadStage::Finished);
    EXPECT_TRUE(got[5].noSpace());
    EXPECT_DOUBLE_EQ(got[6].fraction(), 0.0);
}

TEST(RecordingsAdapter, CloudSectionsAndDaysAreCopied) {
    RecordingsAdapter a;
    QList<CloudSection> sections;
    int days = -1, calls = 0;
    QObject::connect(&a, &RecordingsAdapter::cloudSectionsFound, [&](SdkResult r, const QList<CloudSection>& s, int seq) {
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(seq, 9);
        sections = s;
        ++calls;
    });
    QObject::connect(&a, &RecordingsAdapter::cloudDatesFound, [&](SdkResult r, int n, int) {
        EXPECT_TRUE(r.ok());
        days = n;
        ++calls;
    });
    // Each section is four 32-bit integers in the order begin, end, kind, stream. The second row's
    // 2 and 1 differ so that swapped fields would show.
    const int32_t raw[2][4] = {{1488700800, 1488704400, 1, 0}, {1488710000, 1488711000, 2, 1}};
    IOS_PostMsgWithData(a.receiver(), TeskMsg::EMSG_CD_Media_TimeSect, 0, 2, 0, nullptr, raw, sizeof raw, 9);
    // Both cloud answers carry their count in param2 while param1 holds the result. For the days
    // the count is the whole answer, so no data goes with it.
    IOS_PostMsgWithData(a.receiver(), TeskMsg::EMSG_CD_Media_Dates, 0, 3, 0, nullptr, nullptr, 0, 1);
    ASSERT_TRUE(PumpAnswersUntil([&] { return calls == 2; }));
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sections[0].begin, 1488700800);
    EXPECT_EQ(sections[0].end, 1488704400);
    EXPECT_EQ(sections[1].kind, 2);
    EXPECT_EQ(sections[1].stream, 1);
    EXPECT_EQ(days, 3);
}

TEST(RecordingsAdapter, OtherAnswersAreNotRead) {
    RecordingsAdapter a;
    QSignalSpy maps(&a, &RecordingsAdapter::dayMapFound);
    QSignalSpy downloads(&a, &RecordingsAdapter::download);
    MsgContent m{};
    m.id = TeskMsg::EMSG_ON_PLAY_INFO;
    a.OnTeskSDKResult(&m);
    a.OnTeskSDKResult(nullptr);
    EXPECT_EQ(maps.size() + downloads.size(), 0);
}

} // namespace
