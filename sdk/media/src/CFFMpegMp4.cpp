#include "media/CFFMpegMp4.h"
#include "base/XLog.h"

namespace FILE_LIB {

int CFFMpegMp4::Open() {
    XLOG_ERROR("CFFMpegMp4::Open MP4 recording not available\n");
    return EMEDIA_FILE_ERR_OPEN;
}

int CFFMpegMp4::WriteFrame(FRAME_INFO*) { return EMEDIA_FILE_ERR_WRITE; }

} // namespace FILE_LIB
