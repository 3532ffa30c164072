#pragma once
#include <cstdint>
#include <list>
#include "base/SZString.h"
#include "base/XValues.h"

// A file of fixed-length binary records behind a 56-byte head: the magic
// "StructDB_FILE\r\n\0", then reserved int32, record length int32, record count int32 and
// 28 reserved bytes (little-endian). A store without records has no file.
class CStructDB {
public:
    enum { HEAD_SIZE = 40, MAGIC_SIZE = 16, MAX_RECORD = 65536 };
    explicit CStructDB(const char* path);
    virtual ~CStructDB();
    CStructDB(const CStructDB&) = delete;
    CStructDB& operator=(const CStructDB&) = delete;

    // Reads the file (a non-empty path replaces the kept one). head is in/out: a file that
    // is missing, too short or of another magic takes the caller's head. Records read.
    // A damaged file (too short, another magic, an impossible record length, a cut record or
    // fewer records than its head counts) is copied to "<path>.damaged" first; the whole
    // records it holds are kept and Damaged() tells it.
    int Load(unsigned char* head, const char* path);
    bool Damaged() const { return m_damaged; }
    // 0, or -99996 when the file cannot be written. Deletes the file when empty.
    int Save();
    const std::list<XAutoRef<XData>>& Records() const { return m_records; }
    XData* Add(const void* data, int length);
    void Delete(XData* record);
    // Releases every record and saves (which deletes the file).
    void Clear();
    int RecordLength() const;
    void SetRecordLength(int length);
    const char* Path() const { return m_path.c_str(); }

private:
    void ReleaseAll();
    unsigned char m_head[HEAD_SIZE];
    void KeepDamagedCopy();
    SZString m_path;
    std::list<XAutoRef<XData>> m_records;
    bool m_damaged = false;
};
