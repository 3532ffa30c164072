#pragma once
#include <QString>
#include <QStringList>

// What stored data was lost when a store's file was damaged (the damaged file is kept beside
// it as ".damaged"), told to the user once. Stores note it as they load; the application shows
// what is pending once its window is up, and again after later loads.
namespace StoreNotice {
// Text-table keys of what was lost.
inline constexpr const char* kSettings = "Store_Lost_Settings";    // settings.plist
inline constexpr const char* kDevices = "Store_Lost_Devices";      // the local device list
inline constexpr const char* kPasswords = "Store_Lost_Passwords";  // sealed passwords (key file)
inline constexpr const char* kFile = "Store_Lost_File";            // another store file

// Notes a loss (each key once until shown).
void note(const char* lostKey);
QStringList pending();
// The pending losses in words (one line each), and clears them; empty when none.
QString takeMessage();
// showPending (StoreNoticeAlert.h) shows them to the user.
void clear();
} // namespace StoreNotice
