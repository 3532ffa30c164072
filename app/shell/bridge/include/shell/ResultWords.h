#pragma once
#include <QString>

// The words of an SDK result code (an answer's negative param1) in the user's language.
namespace ResultWords {

// The SDK's shared table names the code's text key (TeskSDK/TeskErrorText.h), which every
// language table has; a code it lacks gets the shell's own table (GUI::GetErrorStr), which
// ends in "Unknown error(code)".
QString of(int code);

// The codes with which a device refuses a login (wrong password, unknown or locked user, no
// right, a login encoding it does not take): a session whose login was refused answers every
// request with one of them, so that is what a screen of the device has to say.
bool loginRefused(int code);

// What a search's lasting place says (a list, a day, a picture area), one rule for every screen
// that searches: a search that failed says why (the device's refusal of the login, no answer,
// an answer that cannot be read); only an answer that lists nothing says the screen's own
// "nothing found" words (the text key emptyKey).
QString searchOutcome(int code, const char* emptyKey);

// A failed seek of a playback, one rule for every playing screen: nothing is recorded at the
// second asked (it lies beyond the day, or the device answers that it has no recording then) is
// said in the screen's "no recording" words (the text key noRecordKey); any other failure (a
// refusal, no answer, the link lost) in its own words. Empty for a seek that succeeded.
bool seekFoundNothing(int code);
QString seekOutcome(int code, const char* noRecordKey);

} // namespace ResultWords
