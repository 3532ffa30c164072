/*
 * The tests here check a store of key=value text lines through parsing, loading, saving and
 * delayed saving. Each test works in its own temporary folder, and Write and Read go to the file
 * directly, so the bytes on disk are judged without help from the class under test. Most round
 * trips save through one CKeyValue and load through a second one. The last test also needs the
 * message runtime: the manual clock goes in before XBasicInit and comes out after XBasicUnInit,
 * and timers then run in virtual time.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include "base/CKeyValue.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XTestDriver.h"
#include "base/XTimer.h"

namespace {

class KeyValue : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the real name over the six X characters, so this must be a writable array
        // and not a pointer to a literal.
        char t[] = "/tmp/xs_kv_XXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
        file = dir + "/store.txt";
    }
    void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
    // The temporary stream closes at the end of the statement, so the data is on disk before the
    // caller loads the file. Binary mode keeps CR and LF exactly as given.
    void Write(const std::string& body) { std::ofstream(file, std::ios::binary) << body; }
    std::string Read() {
        std::ifstream in(file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string dir, file;
};

// Blanks are dropped anywhere in a key, so "\t k\te y \t" becomes "key". In a value, quotes go
// only as an enclosing pair: "\"open" keeps its single quote. The first '=' splits the line, so
// "eq=a=b" gives the value "a=b".
TEST_F(KeyValue, ParsingRules) {
    struct Case {
        const char* line;
        const char* key;
        const char* value; // null: no entry
    } cases[] = {
        {" name = \"Front door cam\"; ", "name", "Front door cam"},
        {"user=admin,", "user", "admin"},
        {"empty=", "empty", ""},
        {"q=\"\"", "q", ""},
        {"half=\"open", "half", "\"open"},
        {"inner=a \"b\" c", "inner", "a \"b\" c"},
        {"eq=a=b", "eq", "a=b"},
        {"dev name = x", "devname", "x"},
        {"\t k\te y \t=v", "key", "v"},
        {"#comment=1", nullptr, nullptr},
        {"\\\\also=comment", nullptr, nullptr},
        {"no equals sign", nullptr, nullptr},
        {"  =novalue", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        CKeyValue kv;
        kv.ParseText((std::string(c.line) + "\n").c_str());
        if (!c.key) {
            EXPECT_EQ(kv.Count(), 0) << c.line;
            continue;
        }
        // GetValue with one argument returns the key itself when there is no entry, so presence is
        // checked separately first.
        ASSERT_TRUE(kv.Has(c.key)) << c.line;
        EXPECT_STREQ(kv.GetValue(c.key).c_str(), c.value) << c.line;
    }
}

TEST_F(KeyValue, LineEndsAndLastLine) {
    CKeyValue kv;
    // CR LF, a lone CR and a lone LF each end a line. Six assignments give five entries, because d
    // occurs twice.
    kv.ParseText("a=1\r\nb=2\rc=3\nd=4\nd=5\nlast=kept");
    EXPECT_EQ(kv.GetIntValue("a"), 1);
    EXPECT_EQ(kv.GetIntValue("b"), 2);
    EXPECT_EQ(kv.GetIntValue("c"), 3);
    EXPECT_EQ(kv.GetIntValue("d"), 5) << "a later line replaces the value";
    EXPECT_STREQ(kv.GetValue("last", "").c_str(), "kept") << "a last line without line end is read";
    EXPECT_EQ(kv.Count(), 5);
    EXPECT_STREQ(kv.GetValue("missing").c_str(), "missing");
    EXPECT_STREQ(kv.GetValue("missing", "x").c_str(), "x");
    EXPECT_EQ(kv.GetIntValue("missing", -7), -7);
}

// A file edited by hand often has no line end after its last line: that line is a setting
// like the others, whatever its line ends and wherever the file ends.
TEST_F(KeyValue, HandEditedFileKeepsItsLastLineWithoutALineEnd) {
    const struct {
        const char* text;
        int count;
        const char* key;
        const char* value;
    } cases[] = {
        {"Host.Web=10.0.0.1\r\nHost.Log=10.0.0.2\r\nHost.Push=10.0.0.3", 3, "Host.Push", "10.0.0.3"},
        {"only=line", 1, "only", "line"},
        {"a=1\nlast = \"two words\";", 2, "last", "two words"},
        {"a=1\rb=2", 2, "b", "2"},
        {"a=1\n# a comment at the end", 1, "a", "1"},
        {"a=1\nno equals sign", 1, "a", "1"},
        {"a=1\nempty=", 2, "empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Write(c.text);
        CKeyValue kv(file.c_str());
        EXPECT_EQ(kv.Count(), c.count);
        EXPECT_TRUE(kv.Has(c.key));
        // The "?" default tells a missing key apart from one stored with an empty value, as in
        // "empty=".
        EXPECT_STREQ(kv.GetValue(c.key, "?").c_str(), c.value);
    }
}

TEST_F(KeyValue, SaveWritesCrLfLinesThatLoadBack) {
    CKeyValue kv(file.c_str());
    kv.SetValue("name", "Front door cam");
    // The parser strips outer blanks and a closing semicolon, so this value comes back whole only
    // if Save protects them. The same holds for the quotes in the next value.
    kv.SetValue("odd", " padded; ");
    kv.SetValue("quoted", "\"q\"");
    kv.SetIntValue("port", 34567);
    kv.SetValue("gone", "x");
    // A null value removes the entry, which leaves name, odd, quoted and port: the four counted
    // after loading.
    kv.SetValue("gone", nullptr);
    EXPECT_EQ(kv.Save(), 0);
    std::string text = Read();
    EXPECT_NE(text.find("name=Front door cam\r\n"), std::string::npos);
    EXPECT_NE(text.find("port=34567\r\n"), std::string::npos);
    EXPECT_EQ(text.find("gone"), std::string::npos);

    CKeyValue again(file.c_str());
    EXPECT_EQ(again.Count(), 4);
    for (const auto& e : kv.Entries()) EXPECT_STREQ(again.GetValue(e.first.c_str()).c_str(), e.second.c_str());

    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The mask drops the file type bits; what remains must be read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// SetValue turns down a key or value that would read back differently from the file: a key with
// '=', a blank, a line break or a leading '#', an empty key, or a value with a line break. It
// returns -1 and the store stays empty.
TEST_F(KeyValue, RefusesWhatTheFileCannotHold) {
    CKeyValue kv(file.c_str());
    EXPECT_EQ(kv.SetValue("a=b", "1"), -1);
    EXPECT_EQ(kv.SetValue("line\nbreak", "1"), -1);
    EXPECT_EQ(kv.SetValue("k", "two\nlines"), -1);
    EXPECT_EQ(kv.SetValue("#k", "1"), -1);
    EXPECT_EQ(kv.SetValue(" k", "1"), -1);
    EXPECT_EQ(kv.SetValue("a b", "1"), -1) << "read back, the key would be \"ab\"";
    EXPECT_EQ(kv.SetValue("a\tb", "1"), -1);
    EXPECT_EQ(kv.SetValue("", "1"), -1);
    EXPECT_EQ(kv.Count(), 0);
    std::string longValue(2000, 'v');
    EXPECT_EQ(kv.SetValue("long", longValue.c_str()), 0);
    ASSERT_EQ(kv.Save(), 0);
    CKeyValue again(file.c_str());
    EXPECT_EQ(again.GetValue("long").Length(), 2000) << "long values are not cut";
}

TEST_F(KeyValue, FailedSaveLeavesOldStoreWhole) {
    Write("keep=old\r\n");
    CKeyValue kv(file.c_str());
    kv.SetValue("keep", "new");
    // A store whose folder cannot take the temporary file fails and the file stays as it was.
    ASSERT_EQ(chmod(dir.c_str(), 0500), 0);
    int r = kv.Save();
    // The folder must be writable again before the next Save, and for TearDown to delete what is
    // in it.
    chmod(dir.c_str(), 0700);
    // Root is not bound by the folder's permission bits, so the failed save is expected only for
    // other users.
    if (geteuid() != 0) {
        EXPECT_EQ(r, -1);
        EXPECT_EQ(Read(), "keep=old\r\n");
    }
    // No temporary file is left behind after a successful save either.
    ASSERT_EQ(kv.Save(), 0);
    EXPECT_EQ(Read(), "keep=new\r\n");
    int files = 0;
    // The count goes to a file beside the folder, since inside it the file would count itself. The
    // -A option lists hidden names too, so a leftover temporary file with a leading dot would
    // show.
    std::string cmd = "ls -A " + dir + " | wc -l > " + dir + "/../xs_kv_count";
    std::system(cmd.c_str());
    std::ifstream(dir + "/../xs_kv_count") >> files;
    std::remove((dir + "/../xs_kv_count").c_str());
    EXPECT_EQ(files, 1);

    CKeyValue bad((dir + "/no/such/folder/store.txt").c_str());
    bad.SetValue("a", "1");
    EXPECT_EQ(bad.Save(), -1);
    CKeyValue memoryOnly("");
    memoryOnly.SetValue("a", "1");
    EXPECT_EQ(memoryOnly.Save(), -1);
}

TEST_F(KeyValue, OversizedOrMissingFileLoadsEmpty) {
    CKeyValue kv;
    EXPECT_EQ(kv.SetFile((dir + "/missing.txt").c_str()), 0);
    // This is one byte over the limit, the smallest size that has to be refused.
    Write(std::string(CKeyValue::MAX_FILE + 1, '#'));
    EXPECT_EQ(kv.SetFile(file.c_str()), 0);
    EXPECT_EQ(kv.Count(), 0);
    Write("a=1\n");
    EXPECT_EQ(kv.SetFile(file.c_str()), 1);
    // A null path empties the store, dropping a=1, but GetFile still gives the earlier path.
    EXPECT_EQ(kv.SetFile(nullptr), 0);
    EXPECT_EQ(kv.Count(), 0);
    EXPECT_STREQ(kv.GetFile(), file.c_str()) << "an empty path keeps the old one";
}

// Many changes in a row cost one save: DelaySave re-arms one timer, in virtual time.
class SaveTarget : public XBASIC::CMSGObject {
public:
    explicit SaveTarget(CKeyValue* kv) : XBASIC::CMSGObject(-1, XBASIC::GetRunDriver(), 0, 0), m_kv(kv) {}
    int OnMsg(XMSG* m) override {
        if (m->id == 7001) {
            saves++;
            lastParam = m->param1;
            m_kv->Save();
            return 0;
        }
        return XBASIC::CMSGObject::OnMsg(m);
    }
    int saves = 0;
    int lastParam = 0;

private:
    // Borrowed, not owned: the store must outlive this object, so the test destroys the target
    // before kv leaves its scope.
    CKeyValue* m_kv;
};

TEST_F(KeyValue, DelaySaveCoalescesChanges) {
    XBASIC::XManualClock clock;
    XBASIC::SetClock(&clock);
    XBASIC::XBasicInit(0);
    {
        CKeyValue kv(file.c_str());
        auto* t = new SaveTarget(&kv);
        // Each round sets a 1000 ms delay and runs 300 ms. The last one is set at 1200 and falls
        // due at 2200; the loop ends at 1500 with no save, and the next 1000 ms pass the due time.
        // Without re-arming, the first delay would already end at 1000, inside the loop.
        for (int i = 0; i < 5; ++i) {
            kv.SetIntValue("n", i);
            EXPECT_GT(kv.DelaySave(t->GetHandle(), 7001, i, 1000), 0);
            XBASIC::RunFor(300);
        }
        EXPECT_EQ(t->saves, 0);
        XBASIC::RunFor(1000);
        EXPECT_EQ(t->saves, 1);
        // The parameter of the last call wins, along with the last value of n.
        EXPECT_EQ(t->lastParam, 4);
        EXPECT_EQ(Read(), "n=4\r\n");
        XBASIC::DestroyObject(t->GetHandle());
    }
    XBASIC::XBasicUnInit();
    XBASIC::SetClock(nullptr);
}

} // namespace
