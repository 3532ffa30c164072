/*
 * Holds a media file's handle and parser; Open here merely puts both into the closed, reset state
 * that Close leaves.
 */
#include "media/CXMediaFile.h"
#include "base/XLog.h"

CXMediaFile::CXMediaFile(const char* name) : m_name(name ? name : ""), m_frame(MakeRef<FRAME_INFO>()) {}

CXMediaFile::~CXMediaFile() { CXMediaFile::Close(); }

int CXMediaFile::Open() {
    XLOG_TRACE("CXMediaFile::Open[%s]\n", m_name.c_str());
    Close();
    return 0;
}

int CXMediaFile::Close() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
    m_parser.Reset();
    return 0;
}
