#pragma once
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "alarm/ZQImageViewer.h"

class PushWarningCellDelegate {
public:
    virtual ~PushWarningCellDelegate() {}
    virtual void beginDownlaodAlarmPic(int row) = 0;
};

// One alarm row: the thumbnail on the left (a tap asks for the full picture) and three lines
// of text; it owns the picture viewer that opens from its thumbnail.
class PushWarningCell : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDefaultWidth = 320;
    // withViewer: the cells of the list have one; a cell made only to measure a row has not.
    explicit PushWarningCell(bool withViewer = true, QWidget* parent = nullptr);
    ~PushWarningCell() override;

    int index = 0;
    double fontSize = 0;
    double imageOffsetX = 0;
    PushWarningCellDelegate* delegate = nullptr;

    QLabel* detailLabel() const { return m_detailLabel; }
    QLabel* pushImageView() const { return m_pushImageView; }
    QWidget* alarmImageView() const { return m_alarmImageView; }
    ZQImageViewer* ZQimageView() const { return m_viewer; }
    // The row's alarm ID as a number (the table's cell tag).
    qulonglong tag() const { return m_tag; }
    void setTag(qulonglong t) { m_tag = t, setProperty("tag", t); }

    void reloadCell();
    double heightForCell() const;
    double textHeight() const;
    void tapHandle();
    void setAlarmImageName(const QString& alarmId);

protected:
    void resizeEvent(QResizeEvent*) override { reloadCell(); }

private:
    void resetFrame();
    double margin() const { return imageOffsetX == 0 ? 5 : imageOffsetX; }
    QLabel* m_detailLabel;
    QLabel* m_pushImageView;
    QPointer<QWidget> m_alarmImageView;
    QPointer<ZQImageViewer> m_viewer;
    qulonglong m_tag = 0;
};
