#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <array>
#include "shell/CameraParam.h"

class PlayerAdapter;
struct DeviceAttr;
struct SdkResult;

// What the screen learns about the device of one play-list position.
struct SWndAttr {
    char szDevSN[64];
    int nChnIndex;
    char szSofteWare[128];
    int nSofteWareState;  // 0 not asked, 1 asked, 2 known
    SDK_CameraParam cameraCfg;
    int nCameraParamState;  // 0 unknown, 1 asked, 2 known
    int nNetState;
};

// The live view's records of the devices in its play list: each device's system information
// (software version, network state, the address-serial pair) and camera values, asked once
// and read from the answers of the players' adapter; the picture flip through "Camera.Param",
// written by the one write rule (shell/ConfigWrite.h): the device's record as read with flip
// and mirror turned, no member the read did not carry (the local copy follows the device only
// once it took the new values).
class LiveDeviceRecords : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxChannels = 32;

    // Requests go with the adapter's receiver; its answers are read here.
    explicit LiveDeviceRecords(PlayerAdapter* answers, QObject* parent = nullptr);

    // The play list: count positions, each a device serial and channel.
    void setCount(int count) { m_count = count; }
    void setDevice(int i, const QByteArray& devSn, int channel);

    // The record of a device, or -1 (an unknown device never gets another one's record).
    int getWndAttrEx(const char* devId) const;
    void updateDevSoftInfo(const char* devId);
    QByteArray getDevSoftInfo(const char* devId) const;
    int getDevNetState(const char* devId) const;
    void setDevSoftInfo(int i, const char* text, int len, int state);
    void updateDevCameraParamInfo(const char* devId);
    const SDK_CameraParam* getDevCameraParamInfo(const char* devId) const;
    void setDevCameraParamInfo(int i, const SDK_CameraParam* p);
    const SWndAttr& wndAttr(int i) const { return m_records[i]; }

    // The camera values as the device's "Camera.Param" object (16 keys).
    static QByteArray cameraParamJson(const SDK_CameraParam& p);
    // Reads a configuration answer; false when it holds no "Camera.Param" object. `member`:
    // that object as the device sent it.
    static bool parseCameraParam(const QByteArray& json, SDK_CameraParam* out, QJsonObject* member = nullptr);

    enum class Flip { NoRecord, Asked, Sent, Unchanged };
    // Turns the picture of a device over (flip and mirror): first the camera values are asked
    // (Asked), then the new ones sent (Sent). A record whose read carried neither flip nor
    // mirror has nothing to turn: nothing is sent (Unchanged).
    Flip flip(const QByteArray& devSn);

private:
    void onDeviceAttr(SdkResult r, const DeviceAttr& a);
    void onCameraParam(SdkResult r, const QByteArray& json, int i);
    void onWritten(SdkResult r);

    PlayerAdapter* m_answers;
    int m_count = 0;
    std::array<SWndAttr, kMaxChannels> m_records{};
    // Each record's "Camera.Param" as the device holds it: as read, then as last written.
    std::array<QJsonObject, kMaxChannels> m_cameraHeld{};
    // A flip waiting for the device's answer: the record and its new values.
    int m_flipRecord = -1;
    SDK_CameraParam m_flipPending{};
    QJsonObject m_flipSent;
};
