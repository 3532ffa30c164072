#pragma once
#include <string>
#include "base/JObject.h"

// The "Parameter" member of an "OPPlayBack" command.
class PlayBackParameter : public JObject {
public:
    explicit PlayBackParameter(JObject* parent = nullptr, const char* name = "Parameter");
    JStrObj FileName;
    JStrObj PlayMode;
    JIntObj Stream_Type;
    JIntObj Value;
    JStrObj TransMode;
    JStrObj IntelligentPlayBackEvent;
    JIntObj IntelligentPlayBackSpeed;
};

// The playback command record a record player sends to switch the device's intelligent
// (event-only) playback. Parses its initial value at construction.
class OPPlayBack : public JObject {
public:
    static const char* const s_szInitValue;
    explicit OPPlayBack(JObject* parent = nullptr, const char* name = "OPPlayBack");
    // The whole command text, "Name" and "SessionID" included.
    std::string FullText() const;

    JStrObj Action;
    PlayBackParameter Parameter;
    JStrObj EndTime;
    JStrObj StartTime;
};
