#pragma once
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include "add/QrCodeReader.h"
#include "shell/BaseViewController.h"

class QrReaderViewController;
class MyNavigationBar;

// What the reader tells the screen that opened it. Optional operations.
class QrReaderDelegate {
public:
    virtual ~QrReaderDelegate() {}
    // The symbols of one read, in order (never empty).
    virtual void imagePickerControllerDidFinishPickingMediaWithInfo(QrReaderViewController*, const QStringList&) {}
    virtual void imagePickerControllerDidCancel(QrReaderViewController*) {}
};

// The code reader screen. Frames come from a source: here a picture file the user picks (no
// camera on this machine); a camera source would hand its frames to the same decoder and
// report through didReadSymbols, as a picture does. The reader stays open until the
// delegate dismisses it or the user cancels.
class QrReaderViewController : public BaseViewController {
    Q_OBJECT
public:
    explicit QrReaderViewController(QWidget* parent = nullptr);

    QrReaderDelegate* readerDelegate() const { return m_delegate; }
    void setReaderDelegate(QrReaderDelegate* d) { m_delegate = d; }  // not owned
    QrCodeDecoder& scanner() { return m_decoder; }
    int supportedOrientationsMask = 30;

    // Decodes the picture off the GUI thread; the symbols come back through didReadSymbols.
    void readPictureFile(const QString& path);
    // One read's symbols: the delegate hears of a non-empty read; an empty one shows a notice.
    void didReadSymbols(const QStringList& symbols);
    void cancel();
    // True when camera access is refused (the alert "cameraAlert" is then shown).
    static bool cameraRefused();

    // The folder the picture picker opens on: the user's pictures folder, else the home folder
    // (never the program's working folder).
    static QString pictureFolder();
    // The picker (pictureBtn's action): the toolkit's file dialog inside the window, in the
    // application's language, on pictureFolder(); the dialog it showed, kept while it shows.
    QFileDialog* openPicturePicker();
    QFileDialog* picker() const { return m_picker; }

    QPushButton* pictureBtn() const { return m_pictureBtn; }
    QPushButton* cancelBtn() const { return m_cancelBtn; }
    QLabel* hintLabel() const { return m_hint; }
    int readsInFlight() const { return m_inFlight; }

signals:
    void readFinished(int symbolCount);

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void layoutViews();
    QrReaderDelegate* m_delegate = nullptr;
    QrCodeDecoder m_decoder;
    MyNavigationBar* m_bar = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_frame = nullptr;
    QPushButton* m_pictureBtn = nullptr;
    QPushButton* m_cancelBtn = nullptr;
    QPointer<QFileDialog> m_picker;
    int m_inFlight = 0;
};
