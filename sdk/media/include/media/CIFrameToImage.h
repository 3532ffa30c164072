#pragma once
#include <cstdio>
#include <string>
#include "media/XStreamParser.h"

// Date and time of a record range; the weekday is not used for names.
struct SDK_SYSTEM_TIME {
    int year;
    int month;
    int day;
    int wday;
    int hour;
    int minute;
    int second;
    int isdst;
};

// Names and finds the index files of key-frame pictures of device recordings, one per range.
class CIFrameToImage {
public:
    // dir is used as a prefix as given (so it normally ends with "/").
    explicit CIFrameToImage(const char* dir);
    virtual ~CIFrameToImage();
    CIFrameToImage(const CIFrameToImage&) = delete;
    CIFrameToImage& operator=(const CIFrameToImage&) = delete;

    bool HasIndexFile(const SDK_SYSTEM_TIME& begin, const SDK_SYSTEM_TIME& end);
    int SetIndexFile(const SDK_SYSTEM_TIME& begin, const SDK_SYSTEM_TIME& end);

    static std::string IndexName(const SDK_SYSTEM_TIME& begin, const SDK_SYSTEM_TIME& end);
    const std::string& IndexFile() const { return m_indexFile; }
    long ReadPos() const { return m_readPos; }

private:
    std::string m_dir;
    std::string m_indexFile;
    XStreamParser m_parser;
    FILE* m_file = nullptr;
    long m_readPos = 0;
};
