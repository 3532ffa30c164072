#pragma once
#include <QPushButton>
#include <QStringList>
#include "shell/Images.h"
#include "shell/TableView.h"

class AttachedCell;

class SelectChannelDelegate {
public:
    virtual ~SelectChannelDelegate() {}
    // The tapped channel button (tag 10000 + channel) and the cell's own tag.
    virtual void selectChannel(QPushButton* button, int cellId) = 0;
};

// The channels of one device as a grid of picture buttons with their names under them.
class AttachedCell : public TableViewCell {
    Q_OBJECT
public:
    enum { kButtonTagBase = 10000, kLabelTagBase = 20000, kMaxChannels = 64 };
    explicit AttachedCell(const QString& reuseIdentifier, QWidget* parent = nullptr);

    // Not owned: the owner outlives the cell or clears it.
    void setDelegate(SelectChannelDelegate* d) { m_delegate = d; }
    SelectChannelDelegate* delegate() const { return m_delegate; }
    // The width the grid is laid out for (points); the screen's by default.
    void setScreenWidth(double pts) { m_screenWidth = pts; }
    double screenWidth() const { return m_screenWidth; }

    // Rebuilds the grid for n channels named by names (at least n of them); a negative n
    // only clears it. The cell's height follows the rows.
    void setChannelNum(int n, const QStringList& names);
    // The grid's button or label of a channel, or null.
    QPushButton* channelButton(int channel) const;
    QWidget* channelLabel(int channel) const;
    void btnClicked(QPushButton* b);

    // The channel's picture in the thumbnail cache of an account ("bg.png" when there is none).
    static Images::Picture requestImgFromLocalWithUserName(const QString& user, const QString& device, int channel);

private:
    SelectChannelDelegate* m_delegate = nullptr;
    double m_screenWidth;
};
