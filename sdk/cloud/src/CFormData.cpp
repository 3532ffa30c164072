/*
 * Produces the parts of a multipart form body, one class for text fields and one for files. The
 * part headers are fixed in the constructors; Open then rewinds a part and Read hands it out piece
 * by piece. GetSize of a file part is announced before the bytes are read, so Read has to deliver
 * exactly that many. Boundary lines are not included.
 */
#include "cloud/CFormData.h"
#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace {
const size_t kMaxPartText = 510;
std::string Cut(std::string s) {
    if (s.size() > kMaxPartText) s.resize(kMaxPartText);
    return s;
}
} // namespace

CFormData::CFormData(int receiver, int tag, const char* name)
    : m_name(name ? name : ""), m_receiver(receiver), m_tag(tag) {}

CFormStringData::CFormStringData(int receiver, int tag, const char* name, const char* value)
    : CFormData(receiver, tag, name) {
    std::string v;
    // Line breaks are dropped so that a value cannot add header or boundary lines to the body.
    for (const char* p = value ? value : ""; *p; ++p)
        if (*p != '\r' && *p != '\n') v += *p;
    m_text = Cut("Content-Disposition: form-data; name=\"" + m_name + "\"\r\n\r\n" + v + "\r\n");
}

int CFormStringData::Open() {
    m_state = 1;
    return 0;
}

int CFormStringData::Read(char* buf, int room) {
    // The part text is handed out whole; a room too small for it gives nothing.
    if (m_state != 1 || room < (int)m_text.size()) return 0;
    std::memcpy(buf, m_text.data(), m_text.size());
    m_state = 0;
    return (int)m_text.size();
}

CFormFileData::CFormFileData(int receiver, int tag, const char* name, const char* fileName,
                             const char* path, const char* contentType)
    : CFormData(receiver, tag, name), m_fileName(fileName ? fileName : ""), m_path(path ? path : "") {
    // The file name decides first; the caller's contentType counts only for other names.
    if (m_fileName.find(".mp4") != std::string::npos)
        m_contentType = "video/mp4";
    else if (m_fileName.find(".jpg") != std::string::npos)
        m_contentType = "image/jpeg";
    else
        m_contentType = contentType ? contentType : "";
    m_head = Cut("Content-Disposition: form-data; name=\"" + m_name + "\"; filename=\"" + m_fileName +
                 "\"\r\nContent-Type: " + m_contentType + "\r\n\r\n");
}

CFormFileData::~CFormFileData() { Close(); }

int CFormFileData::GetSize() {
    // Measured once and kept, so the announced length does not move when the file changes. A head
    // of 200 bytes and a file of 1000 give 1202 with the closing CRLF.
    if (m_size < 0) {
        struct stat st;
        long long fileSize = 0;
        if (!m_path.empty() && stat(m_path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) fileSize = st.st_size;
        long long total = (long long)m_head.size() + fileSize + 2;
        m_size = total > 0x7fffffffLL ? 0x7fffffff : (int)total;
    }
    return m_size;
}

int CFormFileData::Open() {
    Close();
    // Taken back from the announced size, not from the file: 1202 - 200 - 2 = 1000.
    m_fileLeft = (long long)GetSize() - (long long)m_head.size() - 2;
    m_file = m_path.empty() ? nullptr : std::fopen(m_path.c_str(), "rb");
    m_state = ST_HEAD;
    return 0;
}

// The states fall through, so one call can cover several. With the sizes above and 512 bytes of
// room, the calls return 512, 512 and 178. A head that does not fit returns 0 and keeps the state,
// so the call can be repeated with more room.
int CFormFileData::Read(char* buf, int room) {
    int n = 0;
    if (m_state == ST_HEAD) {
        if (room < (int)m_head.size()) return 0;
        std::memcpy(buf, m_head.data(), m_head.size());
        n = (int)m_head.size();
        m_state = ST_FILE;
    }
    if (m_state == ST_FILE) {
        while (n < room && m_fileLeft > 0) {
            size_t want = (size_t)std::min<long long>(room - n, m_fileLeft);
            size_t got = m_file ? std::fread(buf + n, 1, want, m_file) : 0;
            if (got == 0) {
                // The file shrank or cannot be read since its size was announced: zeros keep
                // the declared Content-Length true.
                std::memset(buf + n, 0, want);
                got = want;
            }
            n += (int)got;
            m_fileLeft -= (long long)got;
        }
        if (m_fileLeft == 0) m_state = ST_CRLF;
    }
    // The two bytes go out together; with less room they wait for the next call.
    if (m_state == ST_CRLF && room - n >= 2) {
        buf[n++] = '\r';
        buf[n++] = '\n';
        m_state = ST_DONE;
    }
    return n;
}

int CFormFileData::Close() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
    m_state = ST_DONE;
    return 0;
}
