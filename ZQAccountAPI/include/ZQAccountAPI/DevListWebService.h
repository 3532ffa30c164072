#pragma once
// The device-list web services of the MI server: read, add, change and delete an
// account's devices, and the password reminder. One blocking exchange each.
#include <vector>
#include "ZQAccountAPI/SDevAuthCodeInfo.h"
#include "base/SZString.h"

namespace ZQAccountAPI {

// One device of the server's list (fixed-width NUL-terminated texts). The user and password
// have room for the device record's 16 bytes and their NUL.
struct SDevListItem {
    char serial[64];
    char name[128];
    char user[17];
    char password[17];
    char host[96];
    char port[32];
    char type[16];
};

// The record the add service sends. The name has the room the list and change services give
// it, so a name is stored as the device record holds it.
struct SDevAddItem {
    char serial[64];
    char name[128];
    char host[96];
    char port[32];
    char user[17];
    char password[17];
    char type[16];
};

// A list item with its codes and its own result: 0, or EZQ_ITEM_FIELD_TOO_LONG when the
// server's user or password does not fit its field (those two fields are then left empty
// rather than cut; tooLong says which: 1 the user, else 2 the password).
struct SDevListEntry {
    SDevListItem item;
    SDevAuthCodeInfo codes;
    int error;
    int tooLong;
};

// Server "code" to result: the table shared by list, add, change and delete.
int MapMiCode(int serverCode);
// The password reminder's table.
int MapReminderCode(int serverCode);

// Parses a decoded list reply: the mapped code (0 on success, nothing written otherwise),
// every item of "data" into out (replacing its content) and "USERID" into userId.
int ParseDevListReply(const char* decoded, std::vector<SDevListEntry>& out, SZString& userId);
// The mapped code of a decoded add/change/delete reply (reminder: the reminder table).
int ParseMiActionReply(const char* decoded, bool reminder);

// The whole list, sized from the reply. Returns the number of devices or an error code;
// on failure out and userId are left as they were.
int GetDevList_ByUserName_Http(std::vector<SDevListEntry>& out, const char* userName, const char* password,
                               SZString& userId, int timeoutMs);
// Into caller buffers of maxItems entries: writes min(count, maxItems) items and returns
// that number. total (optional) receives the reply's whole count so a caller can see that
// its buffers were too small; itemErrors (optional, maxItems entries) each item's result.
int GetDevList_ByUserName_Http(SDevListItem* items, SDevAuthCodeInfo* authItems, int maxItems,
                               const char* userName, const char* password, SZString& userId, int timeoutMs,
                               int* total = nullptr, int* itemErrors = nullptr);
int Add_Device_Http(const SDevAddItem& item, const char* userName, const char* password, const char* userId,
                    int timeoutMs);
int ChangeDevInfo_Http(const SDevListItem& item, const char* userName, const char* password, const char* userId,
                       int timeoutMs);
int Delete_Dev_Http(const char* serial, const char* userName, const char* password, const char* userId);
int GetPassWordByEmail(const char* userName);

}  // namespace ZQAccountAPI
