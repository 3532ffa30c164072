/*
 * Carries the analysis settings between the device's configuration record, Analyze, and the flat
 * intelData that the screens edit. getAnalyzeData starts a read, and OnGetConfig unpacks the
 * answer into intelData and tells the delegate. Saving takes two calls in order:
 * setAnalyzePointArrayWithType writes one figure's points into the record, then saveAnalyzeConfig
 * writes the switches and starts the save, whose outcome OnSetConfig reports. Points are converted
 * in both directions with one shared width.
 */
#include "analysis/InterInterfaceControl.h"
#include <QJsonDocument>
#include <algorithm>
#include <cmath>
#include <limits>
#include "shell/GUI.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"

using analyze::AVDRule;
using analyze::Boundary;
using analyze::OscRg;
using analyze::OSCRule;
using analyze::PEARule;
using analyze::SpclRgs;
using analyze::TripWire;

namespace {
constexpr int kRebootAnswer = -11401;
// Shared by both conversions and by every instance. Changing it while point lists are held
// misplaces them: x = 200 is half of a width of 400 but a quarter of 800.
double g_screenWidth = Points::screenWidth();

// Truncated toward zero; a value no 32-bit integer holds is clamped rather than undefined.
int ToGrid(double v) {
    // NaN has to be caught here, because clamp cannot order it and converting it to int is
    // undefined.
    if (!std::isfinite(v)) return 0;
    return (int)std::clamp(v, (double)std::numeric_limits<int>::min(), (double)std::numeric_limits<int>::max());
}

IntelData::PointList NewList(QList<QPointF> l) { return std::make_shared<QList<QPointF>>(std::move(l)); }

// Writes as many points as the record's array holds; returns how many were written.
int WritePoints(JObjArray<analyze::Points>& arr, const QList<QPointF>& pts) {
    int n = 0;
    // Entries past the last one written keep their old values, so the caller must store the
    // returned count. Six points for an array of four write four and return 4.
    for (int i = 0; i < pts.size() && i < arr.Size(); ++i, ++n) {
        const QPoint d = InterInterfaceControl::screenToDevice(pts[i]);
        arr[i].x.SetValue(d.x());
        arr[i].y.SetValue(d.y());
    }
    return n;
}
} // namespace

InterInterfaceControl::InterInterfaceControl(QWidget* parent) : ConfigControllerBase(parent) {
    setObjectName(QStringLiteral("InterInterfaceControl"));
    // Registers with the SDK bridge although no view is ever shown.
    loadViewIfNeeded();
}

InterInterfaceControl::~InterInterfaceControl() {
    // Registrations point at the record, which is a member.
    RemoveAllConfig();
}

double InterInterfaceControl::mainScreenWidth() { return g_screenWidth; }
// A width of zero or less falls back to the real screen width, which keeps a bad value out of the
// division in screenToDevice.
void InterInterfaceControl::setMainScreenWidth(double w) { g_screenWidth = w > 0 ? w : Points::screenWidth(); }

QPointF InterInterfaceControl::deviceToScreen(int x, int y) {
    const double w = mainScreenWidth();
    return QPointF(x / kGrid * w, y / kGrid * w);
}

QPoint InterInterfaceControl::screenToDevice(QPointF p) {
    // Both axes by the width: the drawing area is square.
    const double w = mainScreenWidth();
    // With w = 400, x = 100 becomes a quarter of kGrid, cut to a whole number.
    return QPoint(ToGrid(p.x() / w * kGrid), ToGrid(p.y() / w * kGrid));
}

void InterInterfaceControl::getAnalyzeData() {
    showBusy(GUI::GUI_TS("Loading_Cfg2"));
    // The registration holds the address of Analyze and the record's name, which the answer
    // handlers compare to pick out their own answers. devID and channelNum must be set before
    // this.
    AddConfig(std::make_shared<CfgParam>(QString::fromUtf8(Analyze.GetName()), devID, channelNum, &Analyze, true, false));
    GetConfig();
}

// Answers for other records are passed over. A failed read leaves intelData as it was and reaches
// the delegate through a separate callback.
void InterInterfaceControl::OnGetConfig(CfgParam* p) {
    ConfigControllerBase::OnGetConfig(p);
    if (!p || p->name != QString::fromUtf8(Analyze.GetName())) return;
    // Refused, timed out, unreadable, no text, or a text that is no configuration at all.
    if (p->errorCode <= 0 || !p->readOk || !QJsonDocument::fromJson(p->cfgTmp.toUtf8()).isObject()) {
        showFailure("Get_cfg_failed");
        if (delegate) delegate->InterInterfaceControlReadFailedDelegate();
        return;
    }
    endBusy();
    IntelData& d = intelData;
    PEARule& pea = Analyze.mRuleConfig.mPEARule;
    OSCRule& osc = Analyze.mRuleConfig.mOSCRule;
    AVDRule& avd = Analyze.mRuleConfig.mAVDRule;
    d.AnalyzeEnable = Analyze.Enable.Value();
    d.ModuleType = Analyze.ModuleType.Value();
    d.PeaLevel = pea.Level.Value();
    d.PeaShowRule = pea.ShowRule.Value() != 0;
    d.PeaShowTrace = pea.ShowTrace.Value() != 0;
    d.PerimeterEnable = pea.PerimeterEnable.Value() != 0;
    d.DirectionLimit = pea.mPerimeterRule.mLimitPara.DirectionLimit.Value();
    // Each read makes new lists instead of refilling the old ones, so an editor holding a copy of
    // the earlier settings keeps its points.
    d.PerimeterArray = NewList(getAnalyzePointArray(KindPerimeter));
    d.TripWireEnable = pea.TripWireEnable.Value() != 0;
    // Without a trip wire entry the flag keeps its earlier value, and the line's list becomes
    // empty but not null.
    if (TripWire* tw = pea.mTripWireRule.TripWire.Get(0)) d.IsDoubleDir = tw->IsDoubleDir.Value() != 0;
    d.TripWireArray = NewList(getAnalyzePointArray(KindTripWire));
    d.OscLevel = osc.Level.Value();
    d.OscShowRule = osc.ShowRule.Value() != 0;
    d.OscShowTrace = osc.ShowTrace.Value() != 0;
    d.AbandumEnable = osc.AbandumEnable.Value() != 0;
    d.AbandumArray = NewList(getAnalyzePointArray(KindAbandum));
    d.StolenEnable = osc.StolenEnable.Value() != 0;
    d.StolenArray = NewList(getAnalyzePointArray(KindStolen));
    d.ChangeEnable = avd.ChangeEnable.Value() != 0;
    d.InterfereEnable = avd.InterfereEnable.Value() != 0;
    d.FreezeEnable = avd.FreezeEnable.Value() != 0;
    d.NosignalEnable = avd.NosignalEnable.Value() != 0;
    // Called last, so that the delegate finds intelData completely filled.
    if (delegate) delegate->InterInterfaceControlGetResultDelegate(true);
}

// Gives an empty list both for an unknown kind and for a figure the record does not have.
QList<QPointF> InterInterfaceControl::getAnalyzePointArray(int kind) {
    QList<QPointF> l;
    switch (kind) {
    case KindTripWire: getTripWireData(l); break;
    case KindPerimeter: getPerimeterData(l); break;
    case KindAbandum: getAbandumData(l); break;
    case KindStolen: getStolenRuleData(l); break;
    default: break;
    }
    return l;
}

// Uses the first trip wire entry only, the same one setPEA_LinePointArray writes.
void InterInterfaceControl::getTripWireData(QList<QPointF>& list) {
    TripWire* tw = Analyze.mRuleConfig.mPEARule.mTripWireRule.TripWire.Get(0);
    if (!tw) return;
    list.append(deviceToScreen(tw->mLine.mStartPt.x.Value(), tw->mLine.mStartPt.y.Value()));
    list.append(deviceToScreen(tw->mLine.mEndPt.x.Value(), tw->mLine.mEndPt.y.Value()));
}

void InterInterfaceControl::getPerimeterData(QList<QPointF>& list) {
    Boundary& b = Analyze.mRuleConfig.mPEARule.mPerimeterRule.mLimitPara.mBoundary;
    // Both the record's count and the array's size bound the loop: a count of 6 with 4 entries
    // reads 4, and a count of 3 with 8 entries leaves out the 5 beyond it.
    for (int i = 0; i < b.PointNum.Value() && i < b.Points.Size(); ++i)
        list.append(deviceToScreen(b.Points[i].x.Value(), b.Points[i].y.Value()));
}

// Serves abandoned and stolen regions alike. Like writeRegion it works on the first region only,
// so the figure shown is the one a save replaces.
void InterInterfaceControl::getRegionData(JObjArray<SpclRgs>& regions, QList<QPointF>& list) {
    SpclRgs* r = regions.Get(0);
    if (!r) return;
    OscRg& g = r->mOscRg;
    for (int i = 0; i < g.PointNu.Value() && i < g.Points.Size(); ++i)
        list.append(deviceToScreen(g.Points[i].x.Value(), g.Points[i].y.Value()));
}

void InterInterfaceControl::getAbandumData(QList<QPointF>& list) {
    getRegionData(Analyze.mRuleConfig.mOSCRule.mAbandumRule.SpclRgs, list);
}

void InterInterfaceControl::getStolenRuleData(QList<QPointF>& list) {
    getRegionData(Analyze.mRuleConfig.mOSCRule.mStolenRule.SpclRgs, list);
}

// The points are not copied here: a figure changed in intelData gets into the record only if its
// setter has run first.
void InterInterfaceControl::saveAnalyzeConfig() {
    showBusy(GUI::GUI_TS("Saving"), ProgressHUD::MaskBlack);
    const IntelData& d = intelData;
    PEARule& pea = Analyze.mRuleConfig.mPEARule;
    OSCRule& osc = Analyze.mRuleConfig.mOSCRule;
    AVDRule& avd = Analyze.mRuleConfig.mAVDRule;
    // One switch drives analysis and its recording.
    Analyze.Enable.SetValue(d.AnalyzeEnable ? 1 : 0);
    Analyze.mEventHandler.RecordEnable.SetValue(d.AnalyzeEnable ? 1 : 0);
    Analyze.ModuleType.SetValue(d.ModuleType);
    pea.PerimeterEnable.SetValue(d.PerimeterEnable);
    pea.TripWireEnable.SetValue(d.TripWireEnable);
    pea.ShowRule.SetValue(d.PeaShowRule);
    pea.ShowTrace.SetValue(d.PeaShowTrace);
    // IntelData has no track setting of its own, so ShowTrack follows the rule switch.
    pea.ShowTrack.SetValue(d.PeaShowRule);
    pea.mPerimeterRule.mLimitPara.DirectionLimit.SetValue(d.DirectionLimit);
    if (TripWire* tw = pea.mTripWireRule.TripWire.Get(0)) {
        tw->IsDoubleDir.SetValue(d.IsDoubleDir);
        // The rule switch also decides Valid: with PeaShowRule off the entry is marked 0 even when
        // TripWireEnable is on.
        tw->Valid.SetValue(d.PeaShowRule ? 1 : 0);
    }
    osc.AbandumEnable.SetValue(d.AbandumEnable);
    osc.StolenEnable.SetValue(d.StolenEnable);
    osc.ShowRule.SetValue(d.OscShowRule);
    osc.ShowTrace.SetValue(d.OscShowTrace);
    osc.ShowTrack.SetValue(d.OscShowRule);
    // The no-parking rule has no switch in IntelData, yet its region's Valid flag follows
    // OscShowRule with the other two. A rule without a region is skipped.
    for (JObjArray<SpclRgs>* regions : {&osc.mAbandumRule.SpclRgs, &osc.mNoParkingRule.SpclRgs, &osc.mStolenRule.SpclRgs})
        if (SpclRgs* r = regions->Get(0)) r->Valid.SetValue(d.OscShowRule ? 1 : 0);
    avd.ChangeEnable.SetValue(d.ChangeEnable);
    avd.InterfereEnable.SetValue(d.InterfereEnable);
    avd.FreezeEnable.SetValue(d.FreezeEnable);
    avd.NosignalEnable.SetValue(d.NosignalEnable);
    SetConfig();
}

void InterInterfaceControl::OnSetConfig(CfgParam* p) {
    ConfigControllerBase::OnSetConfig(p);
    if (!p || p->name != QString::fromUtf8(Analyze.GetName())) return;
    // Tested before the range check because this code is negative: it counts as saved, with its
    // own message, where the next branch would report a failure.
    if (p->errorCode == kRebootAnswer)
        showSaved("Configure_success_wait_reboot", 2000);
    else if (p->errorCode <= 0)
        showFailure("Save_Failed");
    else
        showSaved();
}

void InterInterfaceControl::showJson_Parse_F() { showFailure("Json_Parse_F", 1000); }

// Writes the list from intelData into Analyze without sending it. False means no points were
// written and saveAnalyzeConfig should not follow; the four known kinds then also show an error,
// while an unknown kind stays silent.
bool InterInterfaceControl::setAnalyzePointArrayWithType(int kind) {
    switch (kind) {
    case KindTripWire: return setPEA_LinePointArray();
    case KindPerimeter: return setPEA_AreaPointArray();
    case KindAbandum: return setOSC_StayPointArray();
    case KindStolen: return setOSC_MovePointArray();
    default: return false;
    }
}

bool InterInterfaceControl::setPEA_LinePointArray() {
    TripWire* tw = Analyze.mRuleConfig.mPEARule.mTripWireRule.TripWire.Get(0);
    const IntelData::PointList& l = intelData.TripWireArray;
    // Checked before the first write, so a refusal leaves the record's line as it was. A line
    // needs exactly two points.
    if (!tw || !l || l->size() != 2) {
        showJson_Parse_F();
        return false;
    }
    const QPoint s = screenToDevice(l->at(0)), e = screenToDevice(l->at(1));
    tw->mLine.mStartPt.x.SetValue(s.x());
    tw->mLine.mStartPt.y.SetValue(s.y());
    tw->mLine.mEndPt.x.SetValue(e.x());
    tw->mLine.mEndPt.y.SetValue(e.y());
    return true;
}

bool InterInterfaceControl::setPEA_AreaPointArray() {
    const IntelData::PointList& l = intelData.PerimeterArray;
    // At least three corners are needed, the same number at which DrawControl lets a perimeter
    // close.
    if (!l || l->size() <= 2) {
        showJson_Parse_F();
        return false;
    }
    Boundary& b = Analyze.mRuleConfig.mPEARule.mPerimeterRule.mLimitPara.mBoundary;
    // The count says how many points were really written, so the device never reads a
    // polygon with stale corners.
    const int n = WritePoints(b.Points, *l);
    intelData.PeaPointNu = n;
    b.PointNum.SetValue(n);
    return true;
}

bool InterInterfaceControl::writeRegion(JObjArray<SpclRgs>& regions, const IntelData::PointList& l) {
    SpclRgs* r = regions.Get(0);
    // Regions need four points, one more than a perimeter, as in DrawControl::checkLastPoint. A
    // triangle is refused here although it passes the crossing check, having no two edges that are
    // not neighbours.
    if (!r || !l || l->size() <= 3) {
        showJson_Parse_F();
        return false;
    }
    const int n = WritePoints(r->mOscRg.Points, *l);
    // The perimeter setter stores its count in the same field, so PeaPointNu alone does not tell
    // which figure it belongs to.
    intelData.PeaPointNu = n;
    r->mOscRg.PointNu.SetValue(n);
    return true;
}

bool InterInterfaceControl::setOSC_StayPointArray() {
    return writeRegion(Analyze.mRuleConfig.mOSCRule.mAbandumRule.SpclRgs, intelData.AbandumArray);
}

bool InterInterfaceControl::setOSC_MovePointArray() {
    return writeRegion(Analyze.mRuleConfig.mOSCRule.mStolenRule.SpclRgs, intelData.StolenArray);
}
