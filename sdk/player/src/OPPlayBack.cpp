/*
 * Holds a playback request as a JSON object: the constructors tie members to keys, a built-in
 * template is parsed to give them starting values, and the whole tree can be printed back as text.
 */
#include "player/OPPlayBack.h"

const char* const OPPlayBack::s_szInitValue =
    "{ \"Name\" : \"OPPlayBack\", \"SessionID\" : \"0x2c\", \"OPPlayBack\" : { \"Action\" : \"Stop\", "
    "\"Parameter\" : { \"FileName\" : \"Name\", \"PlayMode\" : \"ByTime\", \"Stream_Type\" : 0, \"Value\" : 0, "
    "\"TransMode\" : \"TCP\", \"IntelligentPlayBackEvent\" : \"ALL\", \"IntelligentPlayBackSpeed\" : 0 }, "
    "\"EndTime\" : \"2014-12-31 00:00:00\", \"StartTime\" : \"2014-12-31 00:00:00\" } }";

PlayBackParameter::PlayBackParameter(JObject* parent, const char* name)
    : JObject(parent, name),
      FileName(this, "FileName"),
      PlayMode(this, "PlayMode"),
      Stream_Type(this, "Stream_Type"),
      Value(this, "Value"),
      TransMode(this, "TransMode"),
      IntelligentPlayBackEvent(this, "IntelligentPlayBackEvent"),
      IntelligentPlayBackSpeed(this, "IntelligentPlayBackSpeed") {}

OPPlayBack::OPPlayBack(JObject* parent, const char* name)
    : JObject(parent, name),
      Action(this, "Action"),
      Parameter(this, "Parameter"),
      EndTime(this, "EndTime"),
      StartTime(this, "StartTime") {
    // Runs in the body, when the key members above already exist.
    Parse(s_szInitValue);
}

// Gives an empty string when there is no tree or printing fails; cJSON allocates the printed text,
// so it is copied and then freed here.
std::string OPPlayBack::FullText() const {
    std::string r;
    if (!m_root) return r;
    if (char* t = cJSON_PrintUnformatted(m_root)) {
        r = t;
        cJSON_free(t);
    }
    return r;
}
