#pragma once
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include "TeskSDK/TeskSDK.h"
#include "add/DeviceInfomation.h"
#include "shell/DeviceListAdapter.h"

// What the add screens make of outside input: the add record from the form's texts, the
// found-device entry from a 244-byte search record, the text read from a QR code.
namespace AddDeviceRecord {

inline constexpr int kDefaultPort = 34567;
inline constexpr size_t kSearchRecordBytes = 244;

struct FormTexts {
    QString name, address, user, password, port;
    // The port of a serial number's record when the port field is empty: the local add screen
    // gives the device port, the two-page add screen's manual form 0 (no port: the login then
    // takes the search's, the relay's or the device port).
    int serialPortWhenEmpty = kDefaultPort;
};

struct Built {
    // Empty when the record is good; else the text key of the error shown.
    const char* errorKey = nullptr;
    // The words of an error whose text takes values (a user or password too long); else empty.
    QString errorWords;
    SDBDeviceInfo rec{};
    bool ok() const { return errorKey == nullptr; }
    // What the screen shows for the error, in the user's language.
    QString words() const;
};

// The record for TESK_SysAdd_Device. Errors: "Info_Error1" (name, address or user empty),
// "Device_User_Too_Long" / "Device_Password_Too_Long" (longer than the record's 16 bytes: never
// cut), "Info_Error3" (no host name, IPv4 or IPv6 address or serial number, or an id too long
// for its field), "Port_Error" (a port that is not 1..65535 in digits).
Built build(const FormTexts& f);
// The login of a device added from a list (the search list's rows, the radar's form): the
// words why it is not taken, or empty (DeviceLoginFields::refusal).
QString loginRefusal(const QString& user, const QString& password);

// A host name: labels of letters, digits and inner "-" joined by dots, the last one not all
// digits. One label alone ("localhost", "nvr") is a name when it holds a letter and is not
// 16 hex digits (a serial number typed in capitals).
bool isHostName(const QString& text);
// The text key shown when the record's device is already in the device list; null when not.
// The add screens refuse such a device before asking anyone.
const char* alreadyListedKey(const SDBDeviceInfo& rec);
inline constexpr const char* kAlreadyListedKey = "Device_In_List";
// The IPv6 address of text ("fe80::1" or "[fe80::1]") without brackets; empty when it is none.
QString ipv6Address(const QString& text);
// A port text: digits only, 1..65535; the value or nullopt.
std::optional<int> parsePort(const QString& text);

// The found-device entry of a search record that a Wi-Fi configuration reported: serial
// number (16 lower-case hex digits, NUL-terminated in its field) and a MAC text (six hex
// groups joined by ":") must both be sound, else nullopt.
std::optional<DeviceInfomation> foundDevice(const void* data, size_t size);
std::optional<DeviceInfomation> foundDevice(const FoundDevice& record);
// The serial text of a search record (bytes 141..172), or a null text when unterminated.
QString searchRecordSerial(const void* data, size_t size);

// The fields of one LAN search record the list reads; texts bounded by their field width.
struct SearchFields {
    uint32_t hostIP = 0;  // first octet in the lowest byte
    int32_t tcpPort = 0;
    QString mac, serial;
};
// Nullopt when the buffer is shorter than a record.
std::optional<SearchFields> searchFields(const void* data, size_t size);
// The list entry of a search record: address, port, MAC and serial all sound (address not
// 0, port 1..65535, serial 16 lower-case hex digits, MAC six hex groups), else nullopt.
std::optional<DeviceInfomation> searchResult(const void* data, size_t size);
std::optional<DeviceInfomation> searchResult(const FoundDevice& record);
// The add record of a listed device: the serial as id and name, the row's login (which the
// caller has checked with loginRefusal: a login that does not fit leaves its field empty).
SDBDeviceInfo searchAddRecord(const DeviceInfomation& d);

// A QR code's text as the reader hands it; only letters and digits are taken.
bool isAcceptableCode(const QString& text);

// Copies text as UTF-8 into a field of size bytes: cut on a character boundary to size - 1
// and NUL-terminated (names and ids; the user and password go whole, DeviceLoginFields).
void copyText(char* field, size_t size, const QString& text);

} // namespace AddDeviceRecord
