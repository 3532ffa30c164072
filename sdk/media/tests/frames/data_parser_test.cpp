// The record gatherer's own delivery: every whole record reaches the target as message 1
// (length, bytes, the buffer as object), however the stream is cut, and a record for a dead
// target is dropped without a fault.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "base/XBasic.h"
#include "base/XTestDriver.h"
#include "media/CDataParser.h"

namespace {

// Records: 0xAA, the whole record's length, payload.
class TaggedRecords : public CDataParser {
public:
    // A record's length is in its second byte, so GetFrameLength can size a record once two bytes
    // are there.
    TaggedRecords() : CDataParser(2) {}
    // The bytes to judge are split in two: those held from earlier pushes come first, then the new
    // piece. The result is the whole record's length, 0 while it can't be told yet, or -1 when the
    // bytes don't start a record.
    int GetFrameLength(const unsigned char* held, int heldLen, const unsigned char* data, int len) override {
        if (heldLen + len < 2) return 0;
        // Reads across the join: with only 0xAA held and a piece starting 05, at(1) is data[0], so
        // the length is 5.
        auto at = [&](int i) { return i < heldLen ? held[i] : data[i - heldLen]; };
        // The length counts the tag and itself, so a value under 2 can't be a record.
        if (at(0) != 0xAA || at(1) < 2) return -1;
        return at(1);
    }
};

class Sink : public XBASIC::CMSGObject {
public:
    Sink() : XBASIC::CMSGObject(XBASIC::GetRunDriver(), 0, 0) {}
    int OnMsg(XMSG* m) override {
        if (m->id == 1) {
            auto* d = dynamic_cast<XData*>(m->pObject);
            // The message must point at the very bytes of its object, not at a copy. A mismatch is
            // stored as "?", which no expected record equals.
            const bool sameBytes = d && m->pData == d->data && m->param1 == d->len;
            records.emplace_back(sameBytes ? std::string((const char*)d->data, (size_t)d->len) : "?");
            senders.push_back(m->sender);
            return 0;
        }
        return XBASIC::CMSGObject::OnMsg(m);
    }
    std::vector<std::string> records;
    std::vector<int> senders;
};

class DataParser : public ::testing::Test {
protected:
    void SetUp() override {
        XBASIC::XBasicInit(0);
        sink = new Sink();
    }
    void TearDown() override { XBASIC::XBasicUnInit(); }
    Sink* sink = nullptr;
};

std::string Record(const std::string& payload) {
    // "one" becomes AA 05 and three letters, an empty payload AA 02. One length byte limits a
    // payload to 253 bytes.
    return std::string("\xAA") + (char)(payload.size() + 2) + payload;
}

TEST_F(DataParser, RecordsReachTheTargetWhateverTheCuts) {
    const std::string stream = Record("one") + Record("") + Record("three") + Record("4");
    const std::vector<std::string> want = {Record("one"), Record(""), Record("three"), Record("4")};
    struct Case {
        const char* name;
        // The stream is 17 bytes (5 + 2 + 7 + 3). Steps of 3 leave the second record's tag alone
        // at the end of a piece, while the first piece of 7 holds two whole records.
        size_t step;
    } cases[] = {{"whole", stream.size()}, {"byte by byte", 1}, {"pairs", 2}, {"threes", 3}, {"sevens", 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sink->records.clear();
        sink->senders.clear();
        TaggedRecords p;
        p.SetTarget(sink->GetHandle());
        p.SetSender(77);
        for (size_t i = 0; i < stream.size(); i += c.step) {
            const size_t n = std::min(c.step, stream.size() - i);
            EXPECT_EQ(p.PushData((const unsigned char*)stream.data() + i, (int)n), 0);
        }
        XBASIC::RunUntilIdle();
        EXPECT_EQ(sink->records, want);
        EXPECT_EQ(sink->senders, std::vector<int>(want.size(), 77));
    }
}

TEST_F(DataParser, RecordForADeadTargetIsDropped) {
    TaggedRecords p;
    const int dead = sink->GetHandle();
    // The handle is read before this call, because the sink can't be used after it.
    XBASIC::DestroyObject(dead);
    p.SetTarget(dead);
    auto block = MakeRef<XData>("\xAA\x03x", 3);
    EXPECT_NE(p.OnFrame(block.Get()), 0);
    EXPECT_EQ(block->RefCount(), 1);  // the refused message let go of its buffer
    const std::string rec = Record("lost");
    // Losing the target is not a parsing error: the push still returns 0.
    EXPECT_EQ(p.PushData((const unsigned char*)rec.data(), (int)rec.size()), 0);
    XBASIC::RunUntilIdle();
}

} // namespace
