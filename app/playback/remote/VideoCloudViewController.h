#pragma once
#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>
#include "shell/BaseViewController.h"
#include "shell/RecordingsAdapter.h"

#include "shell/MyNavigationBar.h"
class QLabel;
class QPushButton;
class QVBoxLayout;
class RemoteViewController;

// One device of the cloud video list.
struct CloudDevice {
    QString dvName;
    QString dvMac;
    QString dvUser;
    bool ifOpen = false;
    // The device's cloud media entries: "MEDIA_NAME" (the device id the player is given) and
    // "MEDIA_TYPE" (its channel).
    QList<QVariantMap> mediaArray;
    // Under the header once its search listed nothing: why it failed, or that nothing is there.
    QString searchWords;
};
using CloudDevicePtr = std::shared_ptr<CloudDevice>;

// A device's section header: its newest channel thumbnail, name, id and user; a tap flips
// the section and tells the list.
class CYHeadView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kHeight = 100;
    explicit CYHeadView(QWidget* parent = nullptr);
    QLabel* Headerphoto() const { return m_photo; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* infoLabel() const { return m_info; }
    QLabel* userName() const { return m_user; }
    CloudDevicePtr myDevice;
    std::function<void(CYHeadView*)> myDelegate;  // clicekdAtHeadView of the list
    void myTapAction();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QLabel* m_photo;
    QLabel* m_name;
    QLabel* m_info;
    QLabel* m_user;
};

// The account's devices for cloud video: one section per device; a header tap asks the cloud
// storage which of the device's channels hold recordings and opens the section with them;
// a row opens cloud playback of that device and channel.
class VideoCloudViewController : public BaseViewController {
    Q_OBJECT
public:
    static constexpr int kRequestTimeoutMs = 15000;
    // The codes of a request that got no answer in time, and of one that could not be asked.
    static constexpr int kNoAnswer = -10005;
    static constexpr int kNotAsked = -99993;
    static constexpr int kThumbnailChannels = 32;
    explicit VideoCloudViewController(QWidget* parent = nullptr);
    ~VideoCloudViewController() override;

    const QList<CloudDevicePtr>& myDataArray() const { return m_devices; }
    QString currentModel() const { return m_currentModel; }
    CloudDevicePtr curDev() const { return m_curDev; }
    QString curDevMac() const { return m_curDevMac; }
    QList<CYHeadView*> headers() const { return m_headers; }
    QList<QPushButton*> rows() const { return m_rows; }
    // The words under each header whose search listed nothing.
    QList<QLabel*> searchWordRows() const { return m_wordRows; }
    MyNavigationBar* navBar() const { return m_navBar; }
    QPointer<RemoteViewController> lastOpened() const { return m_opened; }

    // The header picture of a device: the newest of its channel thumbnails in the user's
    // folder, else "bg.png" (a missing user folder is created). The name it was read under
    // is returned in shownName.
    static QPixmap requestImgFromLocalWithUserName(const QString& user, const QString& device, int channels,
                                                   QString* shownName);
    void clicekdAtHeadView(CYHeadView* head);
    void requestDataFromServerWithDevMac(const QString& devMac);
    void selectRow(int section, int row);
    void backAction();
    // The screen's cloud questions (tests answer through its receiver).
    RecordingsAdapter* recordings() const { return m_recordings; }

protected:
    void viewDidLoad() override;

private:
    void prepareData();
    void reloadData();
    void finishRequest();
    void onCloudDates(SdkResult result, int dayCount, int seq);

    QList<CloudDevicePtr> m_devices;
    QString m_currentModel;
    CloudDevicePtr m_curDev;
    QString m_curDevMac;
    QPointer<MyNavigationBar> m_navBar;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QList<CYHeadView*> m_headers;
    QList<QPushButton*> m_rows;
    QList<QLabel*> m_wordRows;
    QPointer<RemoteViewController> m_opened;
    RecordingsAdapter* m_recordings = nullptr;
    // The request under way: its generation (the sequence of its answers) and the channels
    // still to answer.
    int m_requestGen = 0;
    int m_pending = 0;
    int m_channels = 0;
    QList<QVariantMap> m_found;
    int m_firstError = 0;      // the first failed channel's answer of the running request
    bool m_anyAnswered = false;  // a channel's question was answered (found or not)
};
