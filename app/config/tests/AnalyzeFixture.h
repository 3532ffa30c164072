/*
 * Builds the JSON texts that tests use as a channel's "Detect.Analyze" configuration. AnalyzeBody
 * gives the bare configuration object, with the tripwire list open to the caller, and AnalyzeReply
 * wraps a body in the envelope of a device's answer. Both join plain strings and parse nothing, so
 * an argument that is not valid JSON makes the whole text invalid.
 */
#pragma once
// A channel's "Detect.Analyze" as a device sends it: one tripwire, a five-point perimeter,
// one region set per object rule, and members no screen edits (kept on round trips).
#include <string>

// tripWires is the text of a JSON array: "[]" gives a rule without wires, while an empty string
// would leave "TripWire": without a value. The default is one level line from (0,4097) to
// (8194,4097).
inline std::string AnalyzeBody(const std::string& tripWires =
                                   R"([{"ForbiddenDir":0,"IsDoubleDir":1,"Line":{"EndPt":{"x":8194,"y":4097},"StartPt":{"x":0,"y":4097}},"Valid":1}])") {
    // The text stops right after "TripWire": and goes on behind the argument; the four closing
    // braces at the end belong to TripWireRule, PEARule, RuleConfig and the body. Region counts
    // are spelled both PointNu and PointNum, and they can differ from the length of Points: 4
    // stands beside six entries, 3 beside none and 5 beside four. Code that takes the count alone
    // as its loop bound would run past such an array.
    return std::string(R"({"Enable":true,"EventHandler":{"AlarmInfo":"","AlarmOutEnable":false,"AlarmOutLatch":10,)"
                       R"("AlarmOutMask":"0x00000000","BeepEnable":false,"EventLatch":1,"ExtraKey":"kept","FTPEnable":false,)"
                       R"("LogEnable":false,"MailEnable":false,"MatrixEnable":false,"MatrixMask":"0x00000000",)"
                       R"("MessageEnable":false,"MsgtoNetEnable":false,"MultimediaMsgEnable":false,"PtzEnable":false,)"
                       R"("PtzLink":[["None",0],["None",0]],"RecordEnable":true,"RecordLatch":30,"RecordMask":"0x00000001",)"
                       R"("ShortMsgEnable":false,"ShowInfo":false,"ShowInfoMask":"0x00000000","SnapEnable":false,)"
                       R"("SnapShotMask":"0x00000000","TimeSection":[["1 00:00:00-24:00:00","0 00:00:00-24:00:00"]],)"
                       R"("TipEnable":false,"TourEnable":false,"TourMask":"0x00000000","VoiceEnable":false},)"
                       R"("ModuleType":0,"RuleConfig":{)"
                       R"("AVDRule":{"ChangeEnable":1,"ClarityEnable":0,"ColorEnable":0,"FreezeEnable":0,"InterfereEnable":1,)"
                       R"("Level":3,"NoiseEnable":0,"NosignalEnable":0,"PtzLoseCtlEnable":0,"tBrightAbnmlEnable":1},)"
                       R"("CPCRule":{"Countmax":10,"EnterDirection":0,"Flag":"f","Points":[{"x":1,"y":2,"z":3}],"Sensitivity":2,)"
                       R"("Sizemax":100,"Sizemin":10,"Unknown":7},)"
                       R"("OSCRule":{"AbandumEnable":1,"AbandumRule":{"CameraType":0,"OscPara":{"SizeMax":1,"SizeMin":0,"TimeMin":5},)"
                       R"("SceneType":0,"SpclRgs":[{"Name":"a","OscRg":{"PointNu":4,"Points":[{"x":0,"y":0},{"x":4097,"y":0},)"
                       R"({"x":4097,"y":4097},{"x":0,"y":4097},{"x":0,"y":0},{"x":0,"y":0}],"Valid":1},)"
                       R"("SubRgA":{"PointNu":0,"Points":[],"Valid":0},"SubRgB":{"PointNu":0,"Points":[],"Valid":0},)"
                       R"("SubRgC":{"PointNu":0,"Points":[],"Valid":0},"Valid":1}]},)"
                       R"("Level":2,"NoParkingEnable":0,"NoParkingRule":{"CameraType":0,"OscPara":{"SizeMax":1,"SizeMin":0,"TimeMin":5},)"
                       R"("SceneType":0,"SpclRgs":[{"Name":"n","OscRg":{"PointNum":3,"Points":[],"Valid":1},"Valid":1}]},)"
                       R"("ShowRule":1,"ShowTrace":0,"ShowTrack":1,"StolenEnable":0,)"
                       R"("StolenRule":{"CameraType":0,"OscPara":{"SizeMax":1,"SizeMin":0,"TimeMin":5},"SceneType":0,)"
                       R"("SpclRgs":[{"Name":"s","OscRg":{"PointNu":3,"Points":[{"x":10,"y":20},{"x":30,"y":40},{"x":50,"y":60},{"x":0,"y":0}],"Valid":1},"Valid":1}]}},)"
                       R"("PEARule":{"Level":4,"PerimeterEnable":1,"PerimeterRule":{"LimitPara":{"Boundary":{"PointNum":5,)"
                       R"("Points":[{"x":0,"y":0},{"x":8194,"y":0},{"x":8194,"y":8194},{"x":0,"y":8194}]},)"
                       R"("DirectionLimit":2,"ForbiddenDirection":0,"MinDist":1,"MinTime":1},"Mode":0,"TypeHuman":1,"TypeLimit":0,"TypeVehicle":0},)"
                       R"("ShowRule":1,"ShowTrace":1,"ShowTrack":1,"TripWireEnable":1,"TripWireRule":{"Limit":{"MinDist":1,"MinTime":1},)"
                       R"("TripWire":)") +
           tripWires + R"(,"TypeHuman":1,"TypeLimit":0,"TypeVehicle":0}}}})";
}

// The device's answer for a channel: the object under "Detect.Analyze.[n]".
inline std::string AnalyzeReply(int channel, const std::string& body = AnalyzeBody()) {
    // The channel is printed as given, with nothing added: 0 makes "Detect.Analyze.[0]".
    const std::string name = "Detect.Analyze.[" + std::to_string(channel) + "]";
    // The same name is the value of "Name" and the key of the body, so a reader can look the body
    // up by the name it was told.
    return "{\"Name\":\"" + name + "\",\"" + name + "\":" + body + ",\"Ret\":100}";
}
