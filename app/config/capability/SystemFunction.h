/*
 * Describes a device's feature flags as a tree: a SystemFunction object holds nine group objects
 * by value, and each group holds its flags as JBoolObj members. Every level is a JObject with a
 * parent and a name, and the default name equals the class name. The groups share no state; a
 * caller picks the group first and then the flag. Each class also states how many entries it
 * holds, as a compile-time constant. The header only declares: the constructors and the constant
 * at the end are defined elsewhere.
 */
#pragma once
#include "jfield/JObject.h"

// The device's "SystemFunction" configuration: nine groups of flags, each flag named by the
// device's own key (spellings kept). A key the device does not send reads as false.

class AlarmFunction : public JObject {
public:
    // The defaults let a group stand alone, without a parent, under its usual name. Being
    // explicit, the constructor does not let a bare JObject pointer turn silently into a group.
    // The other groups follow the same form.
    explicit AlarmFunction(JObject* parent = nullptr, const char* name = "AlarmFunction");
    // Kept by hand: the compiler does not compare it with the members below, so adding or removing
    // a flag means changing the number too. Here it stands for AlarmConfig through VideoAnalyze.
    static constexpr int kFlagCount = 16;
    JBoolObj AlarmConfig;
    JBoolObj BlindDetect;
    JBoolObj IPCAlarm;
    JBoolObj LossDetect;
    JBoolObj MotionDetect;
    JBoolObj NetAbort;
    JBoolObj NetAbortExtend;
    JBoolObj NetAlarm;
    JBoolObj NetIpConflict;
    JBoolObj NewVideoAnalyze;
    JBoolObj PIRAlarm;
    JBoolObj SerialAlarm;
    JBoolObj StorageFailure;
    JBoolObj StorageLowSpace;
    JBoolObj StorageNotExist;
    JBoolObj VideoAnalyze;
};

class CommFunction : public JObject {
public:
    explicit CommFunction(JObject* parent = nullptr, const char* name = "CommFunction");
    static constexpr int kFlagCount = 2;
    JBoolObj CommRS232;
    JBoolObj CommRS485;
};

class EncodeFunction : public JObject {
public:
    explicit EncodeFunction(JObject* parent = nullptr, const char* name = "EncodeFunction");
    static constexpr int kFlagCount = 7;
    JBoolObj CombineStream;
    JBoolObj DoubleStream;
    JBoolObj IFrameRange;
    JBoolObj LowBitRate;
    JBoolObj SmartH264;
    JBoolObj SnapStream;
    JBoolObj WaterMark;
};

class InputMethod : public JObject {
public:
    explicit InputMethod(JObject* parent = nullptr, const char* name = "InputMethod");
    static constexpr int kFlagCount = 1;
    // Worded as a negative: a device that does not send the key reads as false, which is the same
    // as not declaring the restriction.
    JBoolObj NoSupportChinese;
};

class MobileDVR : public JObject {
public:
    explicit MobileDVR(JObject* parent = nullptr, const char* name = "MobileDVR");
    static constexpr int kFlagCount = 5;
    JBoolObj CarPlateSet;
    // A yes/no flag like its neighbours, although the name suggests a choice among several values.
    JBoolObj DVRBootType;
    JBoolObj DelaySet;
    JBoolObj GpsTiming;
    JBoolObj StatusExchange;
};

class NetServerFunction : public JObject {
public:
    explicit NetServerFunction(JObject* parent = nullptr, const char* name = "NetServerFunction");
    static constexpr int kFlagCount = 48;
    JBoolObj MACProtocol;
    JBoolObj MonitorPlatform;
    JBoolObj NATProtocol;
    JBoolObj Net3G;
    JBoolObj Net4G;
    JBoolObj NetARSP;
    JBoolObj NetAlarmCenter;
    JBoolObj NetAnJuP2P;
    JBoolObj NetBaiduCloud;
    JBoolObj NetBjlThy;
    JBoolObj NetDAS;
    JBoolObj NetDDNS;
    JBoolObj NetDHCP;
    JBoolObj NetDNS;
    JBoolObj NetDataLink;
    JBoolObj NetEmail;
    JBoolObj NetFTP;
    JBoolObj NetGodEyeAlarm;
    JBoolObj NetIPFilter;
    JBoolObj NetIPv6;
    JBoolObj NetKaiCong;
    JBoolObj NetKeyboard;
    JBoolObj NetLocalSdkPlatform;
    JBoolObj NetMobile;
    JBoolObj NetMobileWatch;
    // The odd spelling belongs to the key; tidying it would part the member from the device's
    // word.
    JBoolObj NetMutliCast;
    JBoolObj NetNTP;
    JBoolObj NetNat;
    JBoolObj NetOpenVPN;
    JBoolObj NetPMS;
    JBoolObj NetPMSV2;
    JBoolObj NetPPPoE;
    JBoolObj NetPhoneMultimediaMsg;
    JBoolObj NetPhoneShortMsg;
    JBoolObj NetPlatMega;
    JBoolObj NetPlatShiSou;
    JBoolObj NetPlatVVEye;
    JBoolObj NetPlatXingWang;
    JBoolObj NetRTSP;
    JBoolObj NetSPVMN;
    JBoolObj NetSPVMNSIP;
    JBoolObj NetTUTKIOTC;
    JBoolObj NetUPNP;
    JBoolObj NetVPN;
    JBoolObj NetWifi;
    JBoolObj NetWifiMode;
    JBoolObj NetPlatformService;
    JBoolObj ZQHeartBeat;
};

class OtherFunction : public JObject {
public:
    explicit OtherFunction(JObject* parent = nullptr, const char* name = "OtherFunction");
    static constexpr int kFlagCount = 63;
    JBoolObj AlterDigitalName;
    JBoolObj DownLoadPause;
    // Also only true or false: no number of megabytes can be read from it.
    JBoolObj HddLowSpaceUseMB;
    JBoolObj HideDigital;
    JBoolObj MusicFilePlay;
    JBoolObj NOHDDRECORD;
    // These three NotSupport flags run against the Support flags below: for a missing key, false
    // means "not ruled out" here but "not offered" there. Code that tests both kinds must not
    // treat false alike.
    JBoolObj NotSupportAH;
    JBoolObj NotSupportAV;
    JBoolObj NotSupportTalk;
    JBoolObj SDsupportRecord;
    JBoolObj ShowAlarmLevelRegion;
    JBoolObj ShowFalseCheckTime;
    JBoolObj SupportAbnormitySendMail;
    JBoolObj SupportBT;
    JBoolObj SupportC7Platform;
    JBoolObj SupportCamareStyle;
    JBoolObj SupportCameraMotorCtrl;
    JBoolObj SupportCfgCloudupgrade;
    JBoolObj SupportCloudUpgrade;
    JBoolObj SupportCommDataUpload;
    JBoolObj SupportCorridorMode;
    JBoolObj SupportCustomOemInfo;
    JBoolObj SupportDigitalEncode;
    JBoolObj SupportDigitalPre;
    JBoolObj SupportDimenCode;
    JBoolObj SupportEncodeAddBeep;
    JBoolObj SupportFTPTest;
    JBoolObj SupportFishEye;
    JBoolObj SupportImpRecord;
    JBoolObj SupportMailTest;
    JBoolObj SupportMaxPlayback;
    JBoolObj SupportModifyFrontcfg;
    JBoolObj SupportNVR;
    JBoolObj SupportNetLocalSearch;
    JBoolObj SupportOSDInfo;
    JBoolObj SupportOnvifClient;
    JBoolObj SupportPOS;
    JBoolObj SupportPWDSafety;
    JBoolObj SupportPlayBackExactSeek;
    JBoolObj SupportPtzIdleState;
    JBoolObj SupportRTSPClient;
    JBoolObj SupportResumePtzState;
    JBoolObj SupportSPVMNNasServer;
    JBoolObj SupportSetDigIP;
    JBoolObj SupportShowConnectStatus;
    JBoolObj SupportShowProductType;
    JBoolObj SupportSmallChnTitleFont;
    JBoolObj SupportSnapCfg;
    JBoolObj SupportSnapSchedule;
    JBoolObj SupportSplitControl;
    JBoolObj SupportStatusLed;
    JBoolObj SupportStorageFailReboot;
    JBoolObj SupportSwitchResolution;
    JBoolObj SupportTextPassword;
    JBoolObj SupportTimeZone;
    JBoolObj SupportUserProgram;
    JBoolObj SupportWIFINVR;
    JBoolObj SupportWriteLog;
    JBoolObj Supportonviftitle;
    // Three p's, as in the device's key; a search for "Support" misses this member.
    JBoolObj SuppportChangeOnvifPort;
    JBoolObj TitleAndStateUpload;
    JBoolObj SupportIntelligentPlayBack;
    JBoolObj USBsupportRecord;
};

class PreviewFunction : public JObject {
public:
    explicit PreviewFunction(JObject* parent = nullptr, const char* name = "PreviewFunction");
    static constexpr int kFlagCount = 2;
    JBoolObj GUISet;
    JBoolObj Tour;
};

// All three flags are negatives, so a device that sends none of them leaves each one false.
class TipShow : public JObject {
public:
    explicit TipShow(JObject* parent = nullptr, const char* name = "TipShow");
    static constexpr int kFlagCount = 3;
    JBoolObj NoBeepTipShow;
    JBoolObj NoEmailTipShow;
    JBoolObj NoFTPTipShow;
};

class SystemFunction : public JObject {
public:
    explicit SystemFunction(JObject* parent = nullptr, const char* name = "SystemFunction");
    // Counts the groups, not the flags. The nine kFlagCount values add up to 16 + 2 + 7 + 1 + 5 +
    // 48 + 63 + 2 + 3 = 147.
    static constexpr int kGroupCount = 9;
    // Held by value, so the groups live exactly as long as this object, and a pointer to one must
    // not outlive it. They are constructed in the order declared here, after the JObject base.
    AlarmFunction mAlarmFunction;
    CommFunction mCommFunction;
    EncodeFunction mEncodeFunction;
    InputMethod mInputMethod;
    MobileDVR mMobileDVR;
    NetServerFunction mNetServerFunction;
    OtherFunction mOtherFunction;
    PreviewFunction mPreviewFunction;
    TipShow mTipShow;
};

// The extern is needed because a constant at namespace scope is otherwise private to each source
// file. Both the pointer and the text it points to are constant.
extern const char* const kNetServerPlatformFlag;
