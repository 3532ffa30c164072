#pragma once
#include <cstdio>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "base/SZString.h"
#include "base/XValues.h"
#include "cloud/CFormData.h"
#include "cloud/CProtocol.h"

// Multipart boundary lines as they go on the wire, and the header value naming them.
#define HTTP_BOUNDARY_LINE "-----------------------------30179124054131\r\n"
#define HTTP_BOUNDARY_END "-----------------------------30179124054131--\r\n"
#define HTTP_MULTIPART_TYPE "multipart/form-data; boundary=---------------------------30179124054131"
constexpr int HTTP_BOUNDARY_LEN = 45;
constexpr int HTTP_BOUNDARY_END_LEN = 47;
constexpr int HTTP_MAX_HEAD = 2048;

// Results of CHttpProtocol::ParseEx.
enum {
    EHTTP_PARSE_HEAD_PART = 0,   // head not complete yet: keep the bytes
    EHTTP_PARSE_DONE = 1,        // the reply is complete
    EHTTP_PARSE_CONSUMED = 2,    // file mode: bytes taken, start the buffer over
    EHTTP_PARSE_MORE = 3,        // body not complete: keep the bytes
    EHTTP_PARSE_BAD = -1,        // head too long, broken chunk line, broken status line
    EHTTP_PARSE_FILE = -2,       // the save file cannot be opened or written
    EHTTP_PARSE_STATUS = -3,     // file mode: the server answered with a non-2xx status
    EHTTP_PARSE_TOO_BIG = -4,    // file mode: the reply is larger than the file limit
};

// Default file-mode size limit when neither the caller nor the "HttpMaxFileBytes" setting
// gives one.
constexpr long long HTTP_DEFAULT_FILE_LIMIT = 4LL << 30;

// Header map ordered byte-wise by name.
struct HttpNameLess {
    bool operator()(const std::string& a, const std::string& b) const { return a < b; }
};
typedef std::map<std::string, std::string, HttpNameLess> HttpFieldMap;

// One HTTP/1.1 request and, after the exchange, its reply.
class CHttpProtocol : public CProtocol {
public:
    enum { MODE_NONE = 0, MODE_TEXT = 1, MODE_DATA = 2, MODE_FILE = 3 };

    CHttpProtocol();
    ~CHttpProtocol() override;

    // Request side. Setters return 0, or -1 for a value that would break the message
    // (CR or LF in a header, control characters or blanks in a target or method).
    int SetMethod(const char* name);
    int SetURL(const char* target, const char* host, int port);
    int SetHost(const char* host, int port);
    int SetHead(const char* name, const char* value);
    int SetHeadInt(const char* name, int value);
    int SetQuery(const char* name, const char* value);
    int SetContent(const char* text) override;
    int SetBinaryContent(const void* data, int len);
    int AddFormString(int receiver, int tag, const char* name, const char* value);
    int AddFormFile(int receiver, int tag, const char* name, const char* fileName, const char* path,
                    const char* contentType);
    bool HasFormData() const { return !m_forms.empty(); }
    std::list<std::unique_ptr<CFormData>>& GetFormList() { return m_forms; }
    const char* GetBoundary() const { return m_boundary.c_str(); }
    const char* GetEndBoundary() const { return m_endBoundary.c_str(); }
    virtual int SetSaveFile(const char* path);
    const char* GetSaveFile() const { return m_savePath.c_str(); }
    // Largest body file mode will store: the expected size where the caller knows it; 0 (the
    // default) takes the "HttpMaxFileBytes" setting, else 4 GiB. A larger reply, announced or
    // streamed, stops the download and removes the partial file.
    void SetFileLimit(long long bytes) { m_fileLimit = bytes; }
    long long GetFileLimit() const;
    CHttpProtocol* SetMode(int mode) { m_mode = mode; return this; }
    int GetMode() const { return m_mode; }
    const char* GetMethod() const { return m_method.c_str(); }
    const char* GetURL() const { return m_target.c_str(); }
    const char* GetHost() const { return m_host.c_str(); }
    int GetPort() const { return m_port; }
    const HttpFieldMap& Headers() const { return m_heads; }
    // Length of the whole multipart body (parts and boundary lines); 0 without parts.
    int GetFormBodyLen();

    const char* BuildPacket(int& len) override;
    int Reset() override;
    // Ready for another attempt of the same request.
    void ResetReply();

    // Reply side. Parsing is incremental: called again with the same buffer grown by new
    // bytes, only the new bytes are examined (the head once, then the body state); a
    // different, shorter or changed buffer starts a new reply.
    virtual int Parse(const char* data, int len);
    virtual int ParseEx(const char* data, int len, int& headLen, int& contentLen);
    // The peer closed the connection with data the bytes (as for Parse) received since the
    // last restart. 1 when that completes a reply whose body runs to the close, else 0.
    int ParseClose(const char* data, int len);
    const char* GetContent() override { return m_content.c_str(); }
    int GetContentLen() override { return m_contentLen; }
    int GetHeadLen() override { return m_headLen; }
    int GetStatusCode() const { return m_status; }
    const char* GetHead();
    // Hands over the reply data with its reference.
    XData* TakeData();
    XData* PeekData() const { return m_replyData.Get(); }
    // Largest body the exchange can hold in memory (its receive buffer less one byte). A
    // larger Content-Length body of 1 MB or more is then gathered by the parser, which
    // answers EHTTP_PARSE_CONSUMED so the exchange restarts its buffer. 0: never.
    void SetBodyLimit(long long bytes) { m_bodyLimit = bytes; }
    // Bytes written to the save file so far, and the length the reply announced (-1 none).
    long long GetFileWritten() const { return m_written; }
    long long GetFileLength() const { return m_fileLength; }

    static void ReleaseRefAndClear(CHttpProtocol*& slot);

private:
    struct ScanState;
    int ParseMemory(const char* data, int len, int& headLen, int& contentLen);
    int ParseFile(const char* data, int len, int& headLen, int& contentLen);
    int FileWrite(const char* data, int len);
    int FileSink(const char* data, int len, bool flush);
    ScanState& Scan();
    int FileFinish();
    void FileAbort();
    void SetReplyData(const char* data, int len);
    void TryInflate();
    int BodyKindOf(const char* head, int headLen);

    SZString m_method;
    SZString m_target;
    SZString m_version;
    SZString m_host;
    int m_port = 0;
    HttpFieldMap m_heads;
    HttpFieldMap m_queries;
    std::string m_content;
    std::vector<unsigned char> m_binary;  // empty: no binary body
    int m_headLen = 0;
    int m_contentLen = 0;
    std::string m_headText;
    std::list<std::unique_ptr<CFormData>> m_forms;
    SZString m_boundary;
    SZString m_endBoundary;
    int m_status = 0;
    SZString m_savePath;
    FILE* m_file = nullptr;
    std::string m_tempPath;
    long long m_written = 0;
    bool m_headSeen = false;
    int m_mode = MODE_NONE;
    XAutoRef<XData> m_replyData;
    std::string m_headCopy;
    long long m_fileLimit = 0;
    long long m_bodyLimit = 0;
    long long m_fileLength = -1;
    // How the current reply's body ends (see BodyKindOf) and the parser's place in the
    // reply, carried from one call to the next.
    int m_bodyKind = 0;
    std::unique_ptr<ScanState> m_scan;
};

// Reply head: 1 complete, 2 body incomplete, 0 head incomplete, -1 head too long or a
// broken chunk line. contentLen is the body's length (for chunked: up to its last byte).
int ParseHead(const char* data, int len, int& headLen, int& contentLen);
// Value of a header in a head block: -1 bad arguments, -2 head over 1023 bytes, -3 no such
// line, 0 with the value (everything after the first ":", leading blanks kept).
int GetHeadValue(const char* head, int len, const char* name, SZString& value);
// Inflates a gzip stream into a room of dstLen bytes (NUL included): 0, -7 not gzip,
// -1 broken stream. dstLen becomes the bytes produced.
int GZipDecompress(const unsigned char* src, int srcLen, unsigned char* dst, int& dstLen);
// Inflates a whole gzip stream into out, growing it as needed up to maxOut bytes:
// 0, -7 not gzip, -1 broken or truncated stream or larger than maxOut.
int GZipDecompressAll(const unsigned char* src, int srcLen, std::string& out, size_t maxOut);
