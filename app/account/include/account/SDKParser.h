#pragma once
#include <QString>

// Turns an SDK result code (param1 of an answer) into the text an account or device screen
// shows. The table is "errorPList.plist" among the resources: decimal code with its sign ->
// text key of the language table. The table is read on every call (calls are rare: one per
// failed request). GUI thread.
class SDKParser {
public:
    // The language text of the code's key; for a code the table lacks (or an unreadable
    // table) the "Unknown_Error" text directly followed by "[code]".
    static QString parseError(int code);
    // Where the table is read from.
    static QString tablePath();
};
