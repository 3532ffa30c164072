#pragma once
#include <QRectF>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>
#include "playback/VideoContent.h"

class DrawContext;

// Draws one day of recordings as a ruler around a middle time: the base line, a labelled tick
// every 120 points and a coloured bar per minute. It keeps no clock and takes no touches; the
// owner says which part of the day to show.
class MyProgressView : public QWidget {
    Q_OBJECT
public:
    // Units: 0 "h", 1 "m", 2 "s".
    static constexpr double kPointsPerDay[3] = {2880, 17280, 1036800};
    static constexpr int kTickStep[3] = {3600, 600, 10};
    // The narrowest a recording shorter than a minute is drawn, in points.
    static constexpr float kMinRecordedBar = 8;

    struct Label {
        QRectF box; // points, in the view
        QString text;
    };

    explicit MyProgressView(const QRectF& frame, QWidget* parent = nullptr);

    void refreshViewWithDataFrom(int32_t from, int32_t to, int32_t middleNum, int32_t middleTime, int32_t type);

    const std::vector<VIDEO_CONTENT>& dataArray() const { return m_data; }
    void setDataArray(std::vector<VIDEO_CONTENT> data) { m_data = std::move(data); }
    int32_t type() const { return m_type; }
    void setType(int32_t t) { m_type = t; }
    int32_t leftN() const { return m_leftN; }
    void setLeftN(int32_t v) { m_leftN = v; }
    int32_t rightN() const { return m_rightN; }
    void setRightN(int32_t v) { m_rightN = v; }
    int32_t standardN() const { return m_standardN; }
    void setStandardN(int32_t v) { m_standardN = v; }
    float middleT() const { return m_middleT; }
    void setMiddleT(float v) { m_middleT = v; }
    int32_t num() const { return m_num; }
    void setNum(int32_t v) { m_num = v; }
    // The tick labels the last drawing with data placed.
    const std::vector<Label>& arrayLab() const { return m_labels; }

    static QString getMinuteStringWithSecond(int32_t s);
    static QString getSecondStringWithSecond(int32_t s);
    static QColor colorForRecordType(int32_t type, bool* known);

    // The draw pass; the paint event runs it on a QPainter, tests on a recorder.
    void draw(DrawContext& ctx);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    float xOf(double t) const;
    void drawLabels(DrawContext& ctx) const;

    std::vector<VIDEO_CONTENT> m_data;
    int32_t m_type = 0;
    int32_t m_leftN = 0, m_rightN = 0, m_standardN = 0;
    float m_middleT = 0;
    int32_t m_num = 0;
    std::vector<Label> m_labels;
};
