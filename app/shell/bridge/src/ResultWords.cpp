/*
 * Chooses the words shown for result codes, with separate outcomes for searches and seeks so that
 * finding nothing does not read as an error.
 */
#include "shell/ResultWords.h"
#include "TeskSDK/TeskErrorText.h"
#include "TeskSDK/TeskRecords.h"
#include "shell/DeviceLoginFields.h"
#include "shell/GUI.h"

namespace ResultWords {

// The first source with words wins: login refusals, then the SDK's text keys, then the general
// error text.
QString of(int code) {
    if (QString words = DeviceLoginFields::refusalOf(code); !words.isEmpty()) return words;
    if (const char* key = TESK_ErrorKey(code)) return GUI::GUI_TS(key);
    return GUI::GetErrorStr(code);
}

bool loginRefused(int code) {
    switch (code) {
    case -11300: case -11301: case -11302: case -11303: case -11304: case -11305:
    case -11314: case -11315: case -11316: case -11317:
        return true;
    default:
        return false;
    }
}

// Zero and above means the search itself worked, so the empty-result text is given.
QString searchOutcome(int code, const char* emptyKey) {
    return code < 0 ? of(code) : GUI::GUI_TS(emptyKey);
}

bool seekFoundNothing(int code) { return code == EE_PARAM || code == EE_NOT_EXIST; }

// Success gives an empty string.
QString seekOutcome(int code, const char* noRecordKey) {
    if (code >= 0) return QString();
    return seekFoundNothing(code) ? GUI::GUI_TS(noRecordKey) : of(code);
}

} // namespace ResultWords
