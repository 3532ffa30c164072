/*
 * Holds records in memory and keeps them in one file made of a magic text, a header and records of
 * equal length. The header has the record length at byte 4 and the record count at byte 8. Load
 * replaces what is in memory, Add and Delete change only memory, and Save writes the whole file
 * anew. There is no lock here, so the owner must keep calls from overlapping.
 */
#include "device/CStructDB.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include "base/OSUtil.h"
#include "base/XLog.h"

namespace {
const char kMagic[CStructDB::MAGIC_SIZE] = {'S', 't', 'r', 'u', 'c', 't', 'D', 'B', '_', 'F', 'I', 'L', 'E', '\r', '\n', 0};

// Reads the lowest byte first whatever the machine's byte order; PutI32 is its counterpart. A
// length of 300 is stored as the bytes 2C 01 00 00.
int32_t GetI32(const unsigned char* p) {
    return (int32_t)((uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24));
}
void PutI32(unsigned char* p, int32_t v) {
    uint32_t u = (uint32_t)v;
    p[0] = (unsigned char)u;
    p[1] = (unsigned char)(u >> 8);
    p[2] = (unsigned char)(u >> 16);
    p[3] = (unsigned char)(u >> 24);
}
} // namespace

CStructDB::CStructDB(const char* path) {
    std::memset(m_head, 0, sizeof(m_head));
    if (path && *path) {
        m_path = path;
        XLog_Message(3, 0, "SDK_LOG", "CStructDB file name = %s\n", path);
    }
}

CStructDB::~CStructDB() {
    XLog_Message(3, 0, "SDK_LOG", "CStructDB Delete %s\n", m_path.c_str());
    ReleaseAll();
}

void CStructDB::ReleaseAll() { m_records.clear(); }

int CStructDB::RecordLength() const { return GetI32(m_head + 4); }
void CStructDB::SetRecordLength(int length) { PutI32(m_head + 4, length); }

// Copies the file before a later Save can replace it. The flag is set first, so Damaged() reports
// the damage even if no copy can be made.
void CStructDB::KeepDamagedCopy() {
    m_damaged = true;
    char* data = nullptr;
    const long n = OS::ReadFile(m_path.c_str(), &data);
    if (n <= 0) return;
    const std::string aside = std::string(m_path.c_str()) + ".damaged";
    OS::WriteFileAtomic(aside.c_str(), data, (size_t)n);
    delete[] data;
    XLog_Message(6, 0, "SDK_LOG", "CStructDB damaged file kept as %s\n", aside.c_str());
}

// The head works both ways: it receives the header of a readable file, and supplies one when the
// file is missing or does not start as expected. Returns the number of records loaded.
int CStructDB::Load(unsigned char* head, const char* path) {
    ReleaseAll();
    m_damaged = false;
    if (path && *path) m_path = path;
    FILE* f = m_path.Empty() ? nullptr : std::fopen(m_path.c_str(), "rb");
    // An empty file holds nothing to lose; this system never writes one.
    long size = 0;
    if (f && std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (f) std::rewind(f);
    unsigned char magic[MAGIC_SIZE];
    if (!f || std::fread(magic, 1, MAGIC_SIZE, f) != MAGIC_SIZE || std::memcmp(magic, kMagic, MAGIC_SIZE) != 0 ||
        std::fread(m_head, 1, HEAD_SIZE, f) != HEAD_SIZE) {
        if (f) std::fclose(f);
        if (f && size > 0) KeepDamagedCopy();
        if (head) std::memcpy(m_head, head, HEAD_SIZE);
        return 0;
    }
    if (head) std::memcpy(head, m_head, HEAD_SIZE);
    int len = RecordLength();
    // The length sizes the buffer and each read below, so it must lie between 1 and MAX_RECORD.
    if (len <= 0 || len > MAX_RECORD) {
        std::fclose(f);
        KeepDamagedCopy();
        if (head) std::memcpy(m_head, head, HEAD_SIZE);
        return 0;
    }
    std::string buf((size_t)len, '\0');
    int n = 0;
    size_t got = 0;
    while ((got = std::fread(&buf[0], 1, (size_t)len, f)) == (size_t)len) {
        m_records.push_back(MakeRef<XData>(buf.data(), len, 1));
        n++;
    }
    std::fclose(f);
    // A cut record or records missing that the head counts: the file was cut short.
    const int32_t counted = GetI32(m_head + 8);
    // Whole records already read stay in use. With a length of 300 and 650 bytes of data, two
    // records load and 50 bytes are left over, which marks the file as damaged.
    if (got > 0 || counted > n) KeepDamagedCopy();
    return n;
}

int CStructDB::Save() {
    if (m_path.Empty()) return -99996;
    if (m_records.empty()) {
        ::unlink(m_path.c_str());
        return 0;
    }
    int len = RecordLength();
    PutI32(m_head + 8, (int32_t)m_records.size());
    std::string out(kMagic, MAGIC_SIZE);
    out.append((const char*)m_head, HEAD_SIZE);
    for (const auto& d : m_records) {
        // A record shorter than the file's length is padded with zeros, a longer one is cut.
        std::string rec((size_t)len, '\0');
        std::memcpy(&rec[0], d->data, (size_t)(d->len < len ? d->len : len));
        out += rec;
    }
    return OS::WriteFileAtomic(m_path.c_str(), out.data(), out.size()) == 0 ? 0 : -99996;
}

// The returned pointer is owned by the list and must not be used after Delete, Clear or Load.
XData* CStructDB::Add(const void* data, int length) {
    if (!data || length <= 0) return nullptr;
    m_records.push_back(MakeRef<XData>(data, length, 1));
    return m_records.back().Get();
}

// Compares pointers, not contents, so record must come from this object.
void CStructDB::Delete(XData* record) {
    for (auto it = m_records.begin(); it != m_records.end(); ++it)
        if (it->Get() == record) {
            m_records.erase(it);
            return;
        }
}

void CStructDB::Clear() {
    ReleaseAll();
    Save();
}
