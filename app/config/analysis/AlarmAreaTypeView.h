#pragma once
#include <QWidget>
#include <vector>

class QAbstractButton;
class QLabel;
class QScrollArea;

// Told of the chooser's choices; each operation does nothing unless the delegate overrides it.
class AlarmAreaTypeViewDelegate {
public:
    virtual ~AlarmAreaTypeViewDelegate() {}
    virtual void selectScenarios(int /*sceneType*/) {}
    virtual void selectAlarmOrientation() {}
    virtual void cancelSelectScene() {}
    virtual void compliteSelectScene() {}
};

// The panel under the rule editor's drawing square: a strip of scenes for the rule kind, undo
// and done buttons and, for a perimeter area, the entry/exit-limit choice. It only reports.
// Items are found by tag (objectName and the "tag" property): the item t, its picture t + 1000
// and its label t + 2000, t being the scene type.
class AlarmAreaTypeView : public QWidget {
    Q_OBJECT
public:
    static const QColor kSelectedLabel;

    // frame in points; its width is the screen width.
    explicit AlarmAreaTypeView(const QRectF& frame, QWidget* parent = nullptr);

    int alarmType() const { return m_alarmType; }
    void setAlarmType(int kind);
    AlarmAreaTypeViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(AlarmAreaTypeViewDelegate* d) { m_delegate = d; }

    QAbstractButton* cancelBtn() const { return m_cancelBtn; }
    QAbstractButton* completeBtn() const { return m_completeBtn; }
    QWidget* detailView() const { return m_detailView; }
    QScrollArea* scenariosScrollView() const { return m_scroll; }
    // The scene types the strip offers, in order.
    std::vector<int> sceneTypes() const;

    // A tap on the item (tag t) or on its picture (tag t + 1000).
    void itemTapped(int tag);

    // The height a chooser this wide needs for its strip and buttons, in points.
    static double neededHeight(double width);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void build();
    void place();
    void buildDetail();
    void buildStrip();
    QWidget* tagged(int tag) const;

    int m_alarmType = -1;
    AlarmAreaTypeViewDelegate* m_delegate = nullptr;
    QAbstractButton* m_cancelBtn = nullptr;
    QAbstractButton* m_completeBtn = nullptr;
    QWidget* m_detailView = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_row = nullptr;
};
