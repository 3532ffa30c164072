/*
 * Maps the analysis configuration onto a tree of JObject classes, one class per JSON object. Each
 * constructor hands its members their parent and key, so making the root makes the whole tree.
 * Under the root, RuleConfig holds four rule groups; the perimeter, tripwire and object rules
 * below them lead down to polygons and lines made of x and y integers. The classes hold structure
 * alone: relations between fields, such as a point count and its array, are left to the code that
 * edits them.
 */
#pragma once
#include "jfield/JObject.h"

// "Detect.Analyze": one channel's video-analysis configuration. Members bind in place to the
// device's JSON, so keys declared nowhere here (and untyped arrays) go back exactly as they
// came; members the device did not send read 0 and ignore writes. Members are declared in
// the order of their keys, which is also their order of making.

// In a namespace of its own: the element class `Points` would clash with the shell's
// `Points` namespace in any screen that includes both.
namespace analyze {

// Writes the head of a constructor whose default name is the object's usual key; the initialiser
// list follows at the place of use. It is undefined again at the end of the header.
#define XS_REC(Cls, Default) explicit Cls(JObject* parent = nullptr, const char* name = Default)

// What happens when the analysis raises an event. A member's key is the string in the initialiser
// list, not its C++ name, so both places need care when a field is added or renamed.
class EventHandler : public JObject {
public:
    XS_REC(EventHandler, "EventHandler")
        : JObject(parent, name), AlarmInfo(this, "AlarmInfo"), AlarmOutEnable(this, "AlarmOutEnable"),
          AlarmOutLatch(this, "AlarmOutLatch"), AlarmOutMask(this, "AlarmOutMask"), BeepEnable(this, "BeepEnable"),
          EventLatch(this, "EventLatch"), FTPEnable(this, "FTPEnable"), LogEnable(this, "LogEnable"),
          MailEnable(this, "MailEnable"), MatrixEnable(this, "MatrixEnable"), MatrixMask(this, "MatrixMask"),
          MessageEnable(this, "MessageEnable"), MsgtoNetEnable(this, "MsgtoNetEnable"),
          MultimediaMsgEnable(this, "MultimediaMsgEnable"), PtzEnable(this, "PtzEnable"), PtzLink(this, "PtzLink"),
          RecordEnable(this, "RecordEnable"), RecordLatch(this, "RecordLatch"), RecordMask(this, "RecordMask"),
          ShortMsgEnable(this, "ShortMsgEnable"), ShowInfo(this, "ShowInfo"), ShowInfoMask(this, "ShowInfoMask"),
          SnapEnable(this, "SnapEnable"), SnapShotMask(this, "SnapShotMask"), TimeSection(this, "TimeSection"),
          TipEnable(this, "TipEnable"), TourEnable(this, "TourEnable"), TourMask(this, "TourMask"),
          VoiceEnable(this, "VoiceEnable") {}
    JStrObj AlarmInfo;
    JBoolObj AlarmOutEnable;
    JIntObj AlarmOutLatch;
    // The masks are strings, unlike the latch fields, which are integers.
    JStrObj AlarmOutMask;
    JBoolObj BeepEnable;
    JIntObj EventLatch;
    JBoolObj FTPEnable;
    JBoolObj LogEnable;
    JBoolObj MailEnable;
    JBoolObj MatrixEnable;
    JStrObj MatrixMask;
    JBoolObj MessageEnable;
    JBoolObj MsgtoNetEnable;
    JBoolObj MultimediaMsgEnable;
    JBoolObj PtzEnable;
    // The elements are plain JObject, so this class gives no typed access to what they contain.
    JObjArray<JObject> PtzLink;
    JBoolObj RecordEnable;
    JIntObj RecordLatch;
    JStrObj RecordMask;
    JBoolObj ShortMsgEnable;
    JBoolObj ShowInfo;
    JStrObj ShowInfoMask;
    JBoolObj SnapEnable;
    JStrObj SnapShotMask;
    JObjArray<JObject> TimeSection;
    JBoolObj TipEnable;
    JBoolObj TourEnable;
    JStrObj TourMask;
    JBoolObj VoiceEnable;
};

// An integer whose key binds only with exactly this spelling (the field model otherwise
// matches keys without regard to case).
class JIntObjExactKey : public JIntObj {
public:
    using JIntObj::JIntObj;
    // Array elements, and parents that are not JSON objects, take the usual path. Otherwise the
    // key must match in case: a device that sends "TBrightAbnmlEnable" leaves this field unbound,
    // where a plain JIntObj would have bound to it.
    int Attach(cJSON* parent, int index) override {
        if (index >= 0 || !cJSON_IsObject(parent)) return JIntObj::Attach(parent, index);
        // Assigned even when the key is missing, so a binding from an earlier attach does not
        // linger; -1 then reports the miss.
        m_node = cJSON_GetObjectItemCaseSensitive(parent, m_name.c_str());
        return m_node ? 0 : -1;
    }
};

// The switches here are integers, not booleans as in EventHandler, and so are those of the other
// rule classes.
class AVDRule : public JObject {
public:
    XS_REC(AVDRule, "AVDRule")
        : JObject(parent, name), ChangeEnable(this, "ChangeEnable"), ClarityEnable(this, "ClarityEnable"),
          ColorEnable(this, "ColorEnable"), FreezeEnable(this, "FreezeEnable"), InterfereEnable(this, "InterfereEnable"),
          Level(this, "Level"), NoiseEnable(this, "NoiseEnable"), NosignalEnable(this, "NosignalEnable"),
          PtzLoseCtlEnable(this, "PtzLoseCtlEnable"), tBrightAbnmlEnable(this, "tBrightAbnmlEnable") {}
    JIntObj ChangeEnable;
    JIntObj ClarityEnable;
    JIntObj ColorEnable;
    JIntObj FreezeEnable;
    JIntObj InterfereEnable;
    JIntObj Level;
    JIntObj NoiseEnable;
    JIntObj NosignalEnable;
    JIntObj PtzLoseCtlEnable;
    // The one field of this rule that insists on the exact spelling of its key.
    JIntObjExactKey tBrightAbnmlEnable;
};

class CPCRule : public JObject {
public:
    XS_REC(CPCRule, "CPCRule")
        : JObject(parent, name), Countmax(this, "Countmax"), EnterDirection(this, "EnterDirection"), Flag(this, "Flag"),
          Points(this, "Points"), Sensitivity(this, "Sensitivity"), Sizemax(this, "Sizemax"), Sizemin(this, "Sizemin") {}
    JIntObj Countmax;
    JIntObj EnterDirection;
    JStrObj Flag;
    // Untyped, unlike the Points arrays of the region and perimeter classes: its elements offer no
    // x and y members.
    JObjArray<JObject> Points;
    JIntObj Sensitivity;
    JIntObj Sizemax;
    JIntObj Sizemin;
};

// One point of a polygon on the device's analysis grid.
class Points : public JObject {
public:
    // The default name is the key of the array the points belong to.
    XS_REC(Points, "Points") : JObject(parent, name), x(this, "x"), y(this, "y") {}
    JIntObj x;
    JIntObj y;
};

// Three integer limits that ObjectRule nests under "OscPara".
class OscPara : public JObject {
public:
    XS_REC(OscPara, "OscPara")
        : JObject(parent, name), SizeMax(this, "SizeMax"), SizeMin(this, "SizeMin"), TimeMin(this, "TimeMin") {}
    JIntObj SizeMax;
    JIntObj SizeMin;
    JIntObj TimeMin;
};

// One polygon of a region set; its count key is "PointNu" (a "PointNum" here stays unbound).
template <const char* kName>
class RegionPolygon : public JObject {
public:
    // kName serves as the default key, so each polygon class built on this template gets its own
    // without repeating the fields.
    explicit RegionPolygon(JObject* parent = nullptr, const char* name = kName)
        : JObject(parent, name), PointNu(this, "PointNu"), Points(this, "Points"), Valid(this, "Valid") {}
    // Nothing here ties the count to the length of Points. Code that adds or removes a point has
    // to set both.
    JIntObj PointNu;
    // The type is qualified because the member has the same name as the class and hides it in this
    // scope.
    JObjArray<analyze::Points> Points;
    JIntObj Valid;
};
// A string literal can't be a template argument, so each key is a named array with linkage.
inline constexpr char kOscRgName[] = "OscRg";
inline constexpr char kSubRgAName[] = "SubRgA";
inline constexpr char kSubRgBName[] = "SubRgB";
inline constexpr char kSubRgCName[] = "SubRgC";
// Inheriting the constructors keeps both forms usable: with a parent and a key as SpclRgs calls
// it, or with no arguments.
class OscRg : public RegionPolygon<kOscRgName> { using RegionPolygon::RegionPolygon; };
class SubRgA : public RegionPolygon<kSubRgAName> { using RegionPolygon::RegionPolygon; };
class SubRgB : public RegionPolygon<kSubRgBName> { using RegionPolygon::RegionPolygon; };
class SubRgC : public RegionPolygon<kSubRgCName> { using RegionPolygon::RegionPolygon; };

// One watched region set (an element of a "SpclRgs" array).
class SpclRgs : public JObject {
public:
    // One region set has four polygons, each an object under its own key and not an element of an
    // array.
    XS_REC(SpclRgs, "SpclRgs")
        : JObject(parent, name), Name(this, "Name"), mOscRg(this, "OscRg"), mSubRgA(this, "SubRgA"),
          mSubRgB(this, "SubRgB"), mSubRgC(this, "SubRgC"), Valid(this, "Valid") {}
    JStrObj Name;
    // Members that hold a single nested object take an "m" before the key, as the plain name is
    // already that of their class.
    OscRg mOscRg;
    SubRgA mSubRgA;
    SubRgB mSubRgB;
    SubRgC mSubRgC;
    JIntObj Valid;
};

// The abandoned, no-parking and stolen object rules share one layout.
template <const char* kName>
class ObjectRule : public JObject {
public:
    // The default key comes from the template argument, as in RegionPolygon.
    explicit ObjectRule(JObject* parent = nullptr, const char* name = kName)
        : JObject(parent, name), CameraType(this, "CameraType"), mOscPara(this, "OscPara"),
          SceneType(this, "SceneType"), SpclRgs(this, "SpclRgs") {}
    JIntObj CameraType;
    // One set of limits for the rule as a whole, not one per region set.
    OscPara mOscPara;
    JIntObj SceneType;
    // Qualified for the same reason as the Points arrays: the member hides the class of its own
    // name.
    JObjArray<analyze::SpclRgs> SpclRgs;
};
// The text is the JSON key itself. Correcting the spelling would make the lookup miss, and the
// rule would then read 0 and ignore writes.
inline constexpr char kAbandumRuleName[] = "AbandumRule";
inline constexpr char kNoParkingRuleName[] = "NoParkingRule";
inline constexpr char kStolenRuleName[] = "StolenRule";
class AbandumRule : public ObjectRule<kAbandumRuleName> { using ObjectRule::ObjectRule; };
class NoParkingRule : public ObjectRule<kNoParkingRuleName> { using ObjectRule::ObjectRule; };
class StolenRule : public ObjectRule<kStolenRuleName> { using ObjectRule::ObjectRule; };

// Groups three object rules that share one Level and one set of Show fields.
class OSCRule : public JObject {
public:
    XS_REC(OSCRule, "OSCRule")
        : JObject(parent, name), AbandumEnable(this, "AbandumEnable"), mAbandumRule(this, "AbandumRule"),
          Level(this, "Level"), NoParkingEnable(this, "NoParkingEnable"), mNoParkingRule(this, "NoParkingRule"),
          ShowRule(this, "ShowRule"), ShowTrace(this, "ShowTrace"), ShowTrack(this, "ShowTrack"),
          StolenEnable(this, "StolenEnable"), mStolenRule(this, "StolenRule") {}
    // The switch sits beside its rule, not inside it, so turning the rule off leaves its regions
    // and limits in place.
    JIntObj AbandumEnable;
    AbandumRule mAbandumRule;
    JIntObj Level;
    JIntObj NoParkingEnable;
    NoParkingRule mNoParkingRule;
    JIntObj ShowRule;
    JIntObj ShowTrace;
    JIntObj ShowTrack;
    JIntObj StolenEnable;
    StolenRule mStolenRule;
};

// The perimeter polygon; its count key is "PointNum".
class Boundary : public JObject {
public:
    XS_REC(Boundary, "Boundary") : JObject(parent, name), PointNum(this, "PointNum"), Points(this, "Points") {}
    // As with PointNu, the count has to be set along with the array. The two keys differ by their
    // last letter, so code for one polygon class can't be used unchanged for the other.
    JIntObj PointNum;
    JObjArray<analyze::Points> Points;
};

// Holds the perimeter's polygon together with its direction, distance and time fields; the polygon
// is reached through here and not from PerimeterRule directly.
class LimitPara : public JObject {
public:
    XS_REC(LimitPara, "LimitPara")
        : JObject(parent, name), mBoundary(this, "Boundary"), DirectionLimit(this, "DirectionLimit"),
          ForbiddenDirection(this, "ForbiddenDirection"), MinDist(this, "MinDist"), MinTime(this, "MinTime") {}
    Boundary mBoundary;
    JIntObj DirectionLimit;
    JIntObj ForbiddenDirection;
    JIntObj MinDist;
    JIntObj MinTime;
};

// Has a single boundary, at LimitPara, Boundary, Points below this object, where a tripwire rule
// has an array of lines.
class PerimeterRule : public JObject {
public:
    XS_REC(PerimeterRule, "PerimeterRule")
        : JObject(parent, name), mLimitPara(this, "LimitPara"), Mode(this, "Mode"), TypeHuman(this, "TypeHuman"),
          TypeLimit(this, "TypeLimit"), TypeVehicle(this, "TypeVehicle") {}
    LimitPara mLimitPara;
    JIntObj Mode;
    JIntObj TypeHuman;
    JIntObj TypeLimit;
    JIntObj TypeVehicle;
};

// Has the same two keys as the end of LimitPara, but no polygon: a tripwire keeps its line in its
// own element.
class Limit : public JObject {
public:
    XS_REC(Limit, "Limit") : JObject(parent, name), MinDist(this, "MinDist"), MinTime(this, "MinTime") {}
    JIntObj MinDist;
    JIntObj MinTime;
};

// A point under a key of its own. It has the same fields as Points, but a line's two ends are
// separate named objects and not array elements.
template <const char* kName>
class LinePoint : public JObject {
public:
    explicit LinePoint(JObject* parent = nullptr, const char* name = kName) : JObject(parent, name), x(this, "x"), y(this, "y") {}
    JIntObj x;
    JIntObj y;
};
inline constexpr char kEndPtName[] = "EndPt";
inline constexpr char kStartPtName[] = "StartPt";
class EndPt : public LinePoint<kEndPtName> { using LinePoint::LinePoint; };
class StartPt : public LinePoint<kStartPtName> { using LinePoint::LinePoint; };

class Line : public JObject {
public:
    XS_REC(Line, "Line") : JObject(parent, name), mEndPt(this, "EndPt"), mStartPt(this, "StartPt") {}
    // The end stands before the start because members follow the order of their keys. Code that
    // draws or fills a line should go by name, not by position.
    EndPt mEndPt;
    StartPt mStartPt;
};

// One tripwire (an element of a "TripWire" array).
class TripWire : public JObject {
public:
    // Each wire has its own direction fields and Valid flag, while the type and limit fields are
    // shared through TripWireRule.
    XS_REC(TripWire, "TripWire")
        : JObject(parent, name), ForbiddenDir(this, "ForbiddenDir"), IsDoubleDir(this, "IsDoubleDir"),
          mLine(this, "Line"), Valid(this, "Valid") {}
    JIntObj ForbiddenDir;
    JIntObj IsDoubleDir;
    Line mLine;
    JIntObj Valid;
};

class TripWireRule : public JObject {
public:
    XS_REC(TripWireRule, "TripWireRule")
        : JObject(parent, name), mLimit(this, "Limit"), TripWire(this, "TripWire"), TypeHuman(this, "TypeHuman"),
          TypeLimit(this, "TypeLimit"), TypeVehicle(this, "TypeVehicle") {}
    Limit mLimit;
    // Qualified because the member hides the element class of the same name.
    JObjArray<analyze::TripWire> TripWire;
    JIntObj TypeHuman;
    JIntObj TypeLimit;
    JIntObj TypeVehicle;
};

// Built like OSCRule: the perimeter and tripwire rules each have a switch beside them and share
// Level and the Show fields.
class PEARule : public JObject {
public:
    XS_REC(PEARule, "PEARule")
        : JObject(parent, name), Level(this, "Level"), PerimeterEnable(this, "PerimeterEnable"),
          mPerimeterRule(this, "PerimeterRule"), ShowRule(this, "ShowRule"), ShowTrace(this, "ShowTrace"),
          ShowTrack(this, "ShowTrack"), TripWireEnable(this, "TripWireEnable"), mTripWireRule(this, "TripWireRule") {}
    JIntObj Level;
    JIntObj PerimeterEnable;
    PerimeterRule mPerimeterRule;
    JIntObj ShowRule;
    JIntObj ShowTrace;
    JIntObj ShowTrack;
    JIntObj TripWireEnable;
    TripWireRule mTripWireRule;
};

// Adds no settings of its own; each rule group below it has its own switches and, in three of the
// four, a Level.
class RuleConfig : public JObject {
public:
    XS_REC(RuleConfig, "RuleConfig")
        : JObject(parent, name), mAVDRule(this, "AVDRule"), mCPCRule(this, "CPCRule"), mOSCRule(this, "OSCRule"),
          mPEARule(this, "PEARule") {}
    AVDRule mAVDRule;
    CPCRule mCPCRule;
    OSCRule mOSCRule;
    PEARule mPEARule;
};

// The root of the tree, made without a parent by default. Its members bind in turn to the objects
// below it.
class Detect_Analyze : public JObject {
public:
    XS_REC(Detect_Analyze, "Detect.Analyze")
        : JObject(parent, name), Enable(this, "Enable"), mEventHandler(this, "EventHandler"),
          ModuleType(this, "ModuleType"), mRuleConfig(this, "RuleConfig") {}
    // A boolean, while the rules' own switches further down are integers.
    JBoolObj Enable;
    EventHandler mEventHandler;
    JIntObj ModuleType;
    RuleConfig mRuleConfig;
};

#undef XS_REC

} // namespace analyze
