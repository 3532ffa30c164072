#pragma once
#include <QList>
#include <QPointF>
#include <memory>

// The flat analysis settings the analysis screens edit; the analysis controller fills it
// from "Detect.Analyze" after a read and copies it back before a save. Point lists are in
// screen points of the drawing square; a list is absent (null) until the first read.
class IntelData {
public:
    using PointList = std::shared_ptr<QList<QPointF>>;

    bool AnalyzeEnable = false;
    int ModuleType = 0;
    int PeaLevel = 0;
    bool PeaShowRule = false;
    bool PeaShowTrace = false;
    bool PerimeterEnable = false;
    int DirectionLimit = 0;
    int PeaPointNu = 0;
    PointList PerimeterArray;
    bool TripWireEnable = false;
    bool IsDoubleDir = false;
    PointList TripWireArray;
    int OscLevel = 0;
    bool OscShowRule = false;
    bool OscShowTrace = false;
    bool AbandumEnable = false;
    PointList AbandumArray;
    bool StolenEnable = false;
    PointList StolenArray;
    bool ChangeEnable = false;
    bool InterfereEnable = false;
    bool FreezeEnable = false;
    bool NosignalEnable = false;
};
