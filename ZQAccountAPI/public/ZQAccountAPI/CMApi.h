#pragma once
// Start-up advertisement client, C entry points: the record the application fills and the
// calls it makes at start-up. Part of the public surface the application links against.

struct SCMInitParam {
    int hUser;               // receiver of the change messages (only when above 0)
    char host[64];           // client-message server
    int port;                // 80 when below 1
    char url[64];            // folder of "LogInfo.txt" on the server
    int videoAD;             // non-zero: download the video
    int imageAD;             // non-zero: download the picture
    char cacheFolder[512];   // holds "ClientMessage.txt" and the downloads
    int viewWidth;
    int viewHeight;
    char language[32];       // may be empty
};
static_assert(sizeof(SCMInitParam) == 696, "record layout");

extern "C" {
void CM_InitDefaultParam(SCMInitParam* p);
void CM_Init(const SCMInitParam* p);
void CM_Update();
const char* CM_GetADImage();
const char* CM_GetADUrl();
}
