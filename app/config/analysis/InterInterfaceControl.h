#pragma once
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <memory>
#include "analysis/Detect_Analyze.h"
#include "analysis/IntelData.h"
#include "binding/ConfigControllerBase.h"

class InterInterfaceControlDelegate {
public:
    virtual ~InterInterfaceControlDelegate() = default;
    virtual void InterInterfaceControlGetResultDelegate(bool ok) { (void)ok; }
    // The rules could not be read (refused, timed out, unreadable, no text): what the model
    // holds is not the device's.
    virtual void InterInterfaceControlReadFailedDelegate() {}
    virtual void InterInterfaceControlSetResultDelegate() {}
};

// Reads and writes one channel's "Detect.Analyze" and maps it to the flat model the
// analysis screens edit. Never shown: the screens make it, set device, channel and
// delegate, read, edit `intelData`, write drawn points into the record and save.
class InterInterfaceControl : public ConfigControllerBase {
    Q_OBJECT
public:
    // Device coordinates span this many units across the drawing square, on both axes.
    static constexpr double kGrid = 8194.0;
    // Rule kinds of the point lists.
    enum { KindTripWire = 0, KindPerimeter = 1, KindAbandum = 2, KindStolen = 3 };

    explicit InterInterfaceControl(QWidget* parent = nullptr);
    ~InterInterfaceControl() override;

    // The width of the main screen in points, which both axes are scaled by (settable so
    // the layout and tests can match the window).
    static double mainScreenWidth();
    static void setMainScreenWidth(double w);
    static QPointF deviceToScreen(int x, int y);
    static QPoint screenToDevice(QPointF p);

    void getAnalyzeData();
    void saveAnalyzeConfig();
    QList<QPointF> getAnalyzePointArray(int kind);
    // false (and "Json_Parse_F" shown, the record unchanged) when the list or the record
    // cannot take the rule; callers stop there instead of saving the old points.
    bool setAnalyzePointArrayWithType(int kind);
    void getTripWireData(QList<QPointF>& list);
    void getPerimeterData(QList<QPointF>& list);
    void getAbandumData(QList<QPointF>& list);
    void getStolenRuleData(QList<QPointF>& list);
    void showJson_Parse_F();

    analyze::Detect_Analyze Analyze;
    QString devID;
    int channelNum = 0;
    IntelData intelData;
    InterInterfaceControlDelegate* delegate = nullptr; // not owned

protected:
    void OnGetConfig(CfgParam* param) override;
    void OnSetConfig(CfgParam* param) override;

private:
    bool setPEA_LinePointArray();
    bool setPEA_AreaPointArray();
    bool setOSC_StayPointArray();
    bool setOSC_MovePointArray();
    bool writeRegion(JObjArray<analyze::SpclRgs>& regions, const IntelData::PointList& list);
    void getRegionData(JObjArray<analyze::SpclRgs>& regions, QList<QPointF>& list);
};
