/*
 * Shows the code reader's screen, where the user picks a picture to be searched for codes. The
 * picked path goes from the file dialog to readPictureFile(), which decodes it in the background
 * and brings the symbols to didReadSymbols(). That method shows an error or calls the delegate,
 * then emits readFinished. Closing the screen tells the delegate first and dismisses afterwards.
 */
#include "add/QrReaderViewController.h"
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>
#include "shell/BackgroundWork.h"
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"

QrReaderViewController::QrReaderViewController(QWidget* parent) : BaseViewController(parent) {
    setObjectName(QStringLiteral("QrReaderViewController"));
    resize(Points::pt(Points::screenWidth()), Points::pt(Points::screenHeight()));
}

void QrReaderViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // Lets the style sheet's background be painted on this widget subclass.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QrReaderViewController { background: #202020; }"));
    m_bar = MyNavigationBar::makeFullBar(this, "Scan_QR_Code", [this] { cancel(); });
    m_frame = new QLabel(this);
    m_frame->setObjectName(QStringLiteral("readerFrame"));
    m_frame->setStyleSheet(QStringLiteral("border: 2px solid #3cb371; background: transparent;"));
    m_hint = new QLabel(GUI::GUI_TS("QR_Pick_Picture"), this);
    m_hint->setObjectName(QStringLiteral("hintLabel"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    m_hint->setStyleSheet(QStringLiteral("color: white"));
    m_pictureBtn = new QPushButton(GUI::GUI_TS("QR_Picture"), this);
    m_pictureBtn->setObjectName(QStringLiteral("pictureBtn"));
    m_pictureBtn->setStyleSheet(QStringLiteral("QPushButton { background: #1273c4; color: white; border: none; }"));
    connect(m_pictureBtn, &QPushButton::clicked, this, [this] { openPicturePicker(); });
    m_cancelBtn = new QPushButton(GUI::GUI_TS("Cancel"), this);
    m_cancelBtn->setObjectName(QStringLiteral("readerCancelBtn"));
    m_cancelBtn->setStyleSheet(QStringLiteral("QPushButton { background: #6b6b6b; color: white; border: none; }"));
    connect(m_cancelBtn, &QPushButton::clicked, this, [this] { cancel(); });
    // The views exist only from here on, so they are placed once by hand without waiting for a
    // resize.
    layoutViews();
}

void QrReaderViewController::layoutViews() {
    // A resize may come before viewDidLoad() has made the views.
    if (!m_frame) return;
    const double w = Points::fromPx(width()), h = Points::fromPx(height());
    if (m_bar) m_bar->setGeometry(Points::rect(0, 0, w, 64));
    // Leaves 40 points free on either side, up to a side of 240: a width of 300 gives 220, a width
    // of 375 gives 240.
    const double side = std::min(w - 80, 240.0);
    m_frame->setGeometry(Points::rect((w - side) / 2, 110, side, side));
    m_hint->setGeometry(Points::rect(20, 120 + side, w - 40, 40));
    // The two keys are measured from the bottom edge, while the frame and the hint hang from the
    // top.
    m_pictureBtn->setGeometry(Points::rect((w - 260) / 2, h - 130, 260, 40));
    m_cancelBtn->setGeometry(Points::rect((w - 260) / 2, h - 80, 260, 40));
}

void QrReaderViewController::resizeEvent(QResizeEvent* e) {
    BaseViewController::resizeEvent(e);
    layoutViews();
}

// Falls back to the home folder when the platform names no pictures folder or the named one does
// not exist.
QString QrReaderViewController::pictureFolder() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) return pictures;
    return QDir::homePath();
}

// Opens the dialog and returns without waiting for a choice; the picked file arrives later through
// fileSelected. The dialog deletes itself when closed, so a caller must not delete it or keep the
// plain pointer beyond that.
QFileDialog* QrReaderViewController::openPicturePicker() {
    auto* dlg = new QFileDialog(this, GUI::GUI_TS("QR_Picture"), pictureFolder());
    dlg->setObjectName(QStringLiteral("qrPictureDialog"));
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    // The toolkit's own dialog: a view of the window like every alert, its words from the
    // toolkit's translations of the application's language (loaded with the text table).
    dlg->setOption(QFileDialog::DontUseNativeDialog);
    dlg->setFileMode(QFileDialog::ExistingFile);
    // A phone's picker: the folder's pictures by name under the folder's place, for picking
    // only; no side panel, detail columns, view-mode or new-folder keys (a phone's width has no
    // room for them).
    dlg->setOption(QFileDialog::ReadOnly);
    dlg->setViewMode(QFileDialog::List);
    // These are object names inside Qt's own dialog, so the search relies on the native one being
    // turned off above. A name that is not found is passed over.
    for (const char* name : {"sidebar", "listModeButton", "detailModeButton", "newFolderButton"})
        if (auto* w = dlg->findChild<QWidget*>(QLatin1String(name))) w->hide();
    dlg->setNameFilter(QStringLiteral("*.png *.jpg *.jpeg *.bmp *.pgm *.ppm"));
    // Each caption as wide as its words with the shortcut letter drawn ("文件名称(N)："): the
    // dialog's column left the last letters of the Chinese caption outside.
    for (QLabel* l : dlg->findChildren<QLabel*>())
        if (l->buddy() && !l->text().isEmpty())
            l->setMinimumWidth(l->fontMetrics().boundingRect(QRect(0, 0, 100000, 100000), Qt::TextShowMnemonic, l->text()).width() +
                               l->contentsMargins().left() + l->contentsMargins().right() + 2 * l->margin() + 1);
    QPointer<QrReaderViewController> self(this);
    connect(dlg, &QFileDialog::fileSelected, this, [self](const QString& path) {
        if (self) self->readPictureFile(path);
    });
    dlg->open();
    m_picker = dlg;
    return dlg;
}

void QrReaderViewController::readPictureFile(const QString& path) {
    // Counts the reads still under way; the finishing callback takes it down again, so several may
    // overlap.
    ++m_inFlight;
    QPointer<QrReaderViewController> self(this);
    // The worker gets its own copy of the decoder and so touches no member of this view. A later
    // change to the decoder's settings does not reach a read already started.
    const QrCodeDecoder decoder = m_decoder;
    // Reading and decoding the file stay off the GUI thread.
    BackgroundWork::Run<QStringList>(
        this, [decoder, path] { return decoder.decodeFile(path); },
        [self](QStringList symbols) {
            // The view may have been destroyed while the file was being decoded, in which case the
            // result is dropped.
            if (!self) return;
            --self->m_inFlight;
            self->didReadSymbols(symbols);
        });
}

// An empty list can mean no code, an unreadable file or a picture over the size limit; all of them
// show the same message.
void QrReaderViewController::didReadSymbols(const QStringList& symbols) {
    if (symbols.isEmpty()) {
        ProgressHUD::instance().showError(GUI::GUI_TS("QR_Not_Found"), 2000);
    } else if (m_delegate) {
        // The delegate may dismiss this reader during the call, but must not delete it directly,
        // as the signal below is still emitted from it.
        m_delegate->imagePickerControllerDidFinishPickingMediaWithInfo(this, symbols);
    }
    // Emitted in either case, with 0 when nothing was found.
    emit readFinished((int)symbols.size());
}

bool QrReaderViewController::cameraRefused() {
    const ICameraPermission::Status s = CameraPermission()->authorizationStatusForVideo();
    // NotDetermined is let through, so a desktop with no video device can still open the reader
    // and pick pictures.
    if (s == ICameraPermission::Restricted || s == ICameraPermission::Denied) {
        QMessageBox* box = GUI::ShowAlarm(QStringLiteral("Camera access restricted"), QStringLiteral("prompt"));
        if (box) box->setObjectName(QStringLiteral("cameraAlert"));
        return true;
    }
    return false;
}

void QrReaderViewController::cancel() {
    // The delegate is told while the reader is still on screen, and the reader then dismisses
    // itself, so the delegate need not do it.
    if (m_delegate) m_delegate->imagePickerControllerDidCancel(this);
    dismissViewController(true);
}
