/*
 * Names, looks up and selects the index file that belongs to a time span in one directory.
 */
#include "media/CIFrameToImage.h"

CIFrameToImage::CIFrameToImage(const char* dir) : m_dir(dir ? dir : "") {}

CIFrameToImage::~CIFrameToImage() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
}

// Begin and end are each 14 zero-padded digits from year to second, joined by an underscore. The
// callers put m_dir in front without a separator, so it must already end in one.
std::string CIFrameToImage::IndexName(const SDK_SYSTEM_TIME& b, const SDK_SYSTEM_TIME& e) {
    char name[96];
    std::snprintf(name, sizeof name, "%04d%02d%02d%02d%02d%02d_%04d%02d%02d%02d%02d%02d.imsdb",
                  b.year, b.month, b.day, b.hour, b.minute, b.second, e.year, e.month, e.day,
                  e.hour, e.minute, e.second);
    return name;
}

bool CIFrameToImage::HasIndexFile(const SDK_SYSTEM_TIME& begin, const SDK_SYSTEM_TIME& end) {
    std::string path = m_dir + IndexName(begin, end);
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// Only stores the name and rewinds the read position; whether the file exists is for HasIndexFile
// to tell.
int CIFrameToImage::SetIndexFile(const SDK_SYSTEM_TIME& begin, const SDK_SYSTEM_TIME& end) {
    m_indexFile = m_dir + IndexName(begin, end);
    m_readPos = 0;
    return 0;
}
