#pragma once
#include <cstdio>
#include <string>

// One part of a multipart body, read piece by piece by the exchange.
class CFormData {
public:
    CFormData(int receiver, int tag, const char* name);
    virtual ~CFormData() {}
    virtual const char* GetName() { return m_name.c_str(); }
    virtual const char* GetValue() { return m_value.c_str(); }
    virtual int GetSize() = 0;
    virtual int Open() { m_state = 0; return 0; }
    // Fills at most room bytes; 0 when the part is exhausted.
    virtual int Read(char* buf, int room) = 0;
    virtual int Close() { return 0; }
    virtual int GetReceiver() { return m_receiver; }
    virtual int GetTag() { return m_tag; }

protected:
    std::string m_unused;
    std::string m_name;
    std::string m_value;
    int m_state = 0;
    int m_receiver;
    int m_tag;
    int m_size = -1;
};

class CFormStringData : public CFormData {
public:
    CFormStringData(int receiver, int tag, const char* name, const char* value);
    int GetSize() override { return (int)m_text.size(); }
    int Open() override;
    int Read(char* buf, int room) override;
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

class CFormFileData : public CFormData {
public:
    CFormFileData(int receiver, int tag, const char* name, const char* fileName, const char* path,
                  const char* contentType);
    ~CFormFileData() override;
    int GetSize() override;
    int Open() override;
    int Read(char* buf, int room) override;
    int Close() override;
    const std::string& Head() const { return m_head; }
    const std::string& ContentType() const { return m_contentType; }

private:
    enum { ST_DONE = 0, ST_HEAD = 1, ST_FILE = 2, ST_CRLF = 3 };
    std::string m_head;
    std::string m_fileName;
    std::string m_path;
    std::string m_contentType;
    FILE* m_file = nullptr;
    // Bytes of the file still owed to the declared length (a file that shrank is padded).
    long long m_fileLeft = 0;
};
