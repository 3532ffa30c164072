#pragma once
// Alarm-push part of the C API double: read back the records MC_SearchAlarmInfo and
// MC_SearchAlarmPic were given, build 6003 answers as the push client packs them, and
// serve 6004 picture requests by writing the picture file as the client would.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include "ZQAccountAPI/MCApi.h"
#include "testing/CApiDouble.h"

namespace capidouble::mc {

// The bytes of a recorded hex argument (empty when it was "(null)" or not hex).
std::string Bytes(const Call& c, size_t arg);
// The records of the last call of each kind (all zero when there was none).
SMCSearchAlarmInfo LastSearch();
SMCAlarmPicInfo LastPicture();
// Every picture request so far: target path and record.
struct PictureRequest {
    std::string path;
    SMCAlarmPicInfo rec;
};
std::vector<PictureRequest> PictureRequests();

// A 6003 answer: param1 = bytes of the texts with one NUL after each, param2 = total (the
// count when negative), param3 = count, the serial as text.
Answer AlarmList(const std::string& serial, const std::vector<std::string>& texts, int total = -1);
// One alarm text as the push client makes it.
std::string AlarmText(const std::string& id, const std::string& event, const std::string& startTime,
                      const std::string& status = "Start", const std::string& picSize = "0",
                      const std::string& extInfoJson = "");

// Serves every 6004 request: content(id, thumbnail) gives the file's bytes (written to the
// request's path, answered 0 with the path) or none (answered error with the path).
// Reset clears it.
void ServePictures(std::function<std::optional<std::string>(uint64_t id, bool thumbnail)> content,
                   int errorCode = -99993);
// Holds 6004 requests instead (forgetting earlier held ones): they are answered only when
// ReleasePicture is called.
void HoldPictures();
// Answers the held request for path (as ServePictures would with bytes; none: errorCode).
bool ReleasePicture(const std::string& path, const std::optional<std::string>& bytes, int errorCode = -99993);

}  // namespace capidouble::mc
