/*
 * Defines a JSON-backed record of device details and a default reply text that uses the same keys.
 * Each field is constructed with the record as its parent and its key as its name.
 */
#include "base/SystemInfo.h"

// The keys inside the inner SystemInfo object match those in the constructor, so a new or renamed
// field has to change in both places. DeviceRunTime is hexadecimal in a quoted string, not a JSON
// number.
const char* const kSystemInfoDefaultJson =
    "{ \"Name\" : \"SystemInfo\", \"Ret\" : 100, \"SessionID\" : \"0x2c\", \"SystemInfo\" : { "
    "\"AlarmInChannel\" : 2,\"AlarmOutChannel\" : 1, \"AudioInChannel\" : 1, \"BuildTime\" : \"\", "
    "\"CombineSwitch\" : 0,\"DeviceRunTime\" : \"0x00001D66\", \"DigChannel\" : 0, "
    "\"EncryptVersion\" : \"Unknown\", \"ExtraChannel\" : 0, \"HardWare\" :\"\", "
    "\"HardWareVersion\" : \"\", \"SerialNo\" : \"\", \"SoftWareVersion\" :\"\", "
    "\"TalkInChannel\" : 1, \"TalkOutChannel\" : 1, \"UpdataTime\" : \"\", \"UpdataType\" :\"\", "
    "\"VideoInChannel\" : 1, \"VideoOutChannel\" : 1 } }";

// Keys are matched by spelling, UpdataTime and UpdataType included.
SystemInfo::SystemInfo(JObject* parent, const char* name)
    : JObject(parent, name),
      AlarmInChannel(this, "AlarmInChannel"),
      AlarmOutChannel(this, "AlarmOutChannel"),
      AudioInChannel(this, "AudioInChannel"),
      BuildTime(this, "BuildTime"),
      CombineSwitch(this, "CombineSwitch"),
      DeviceRunTime(this, "DeviceRunTime"),
      DigChannel(this, "DigChannel"),
      EncryptVersion(this, "EncryptVersion"),
      ExtraChannel(this, "ExtraChannel"),
      HardWare(this, "HardWare"),
      HardWareVersion(this, "HardWareVersion"),
      SerialNo(this, "SerialNo"),
      SoftWareVersion(this, "SoftWareVersion"),
      TalkInChannel(this, "TalkInChannel"),
      TalkOutChannel(this, "TalkOutChannel"),
      UpdataTime(this, "UpdataTime"),
      UpdataType(this, "UpdataType"),
      VideoInChannel(this, "VideoInChannel"),
      VideoOutChannel(this, "VideoOutChannel") {}

SystemInfo::~SystemInfo() {}
