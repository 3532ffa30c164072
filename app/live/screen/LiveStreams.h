#pragma once
#include <QObject>
#include <QString>
#include <functional>

class LiveToolBars;

// Main or sub stream of the live view's windows: the stream key of the selected window (a
// recording window stops recording first and switches once the stop is answered; the main
// stream only in the one-window split), and the LAN-table question that moves a window of a
// split up to the main stream when its device is on the local network (asked off the GUI
// thread; the answer counts only while the window still plays what was asked about).
class LiveStreams : public QObject {
    Q_OBJECT
public:
    struct Host {
        LiveToolBars* bars = nullptr;
        std::function<int()> selected;
        std::function<int()> count;                    // windows
        std::function<int(int)> handle;                // window k's player (0 none)
        std::function<QString(int)> device;            // the device window k plays
        std::function<bool()> split;                   // more than one window to a page
        std::function<bool(int)> onMain;               // window k shows the main stream
        std::function<bool(int)> recording;            // window k records
        std::function<bool()> released;                // the screen let its players go
        std::function<void(int k, int stream)> restart;  // window k again on stream 0 main / 1 sub
        std::function<void(int k)> stopRecording;
    };
    explicit LiveStreams(Host host, QObject* parent = nullptr);

    // The stream key of the selected window.
    void switchSelected();
    // The selected window's recording stopped after the stream key: the switch it waited for.
    // True when there was one.
    bool switchAfterRecording();
    // Asks the LAN table whether window's device is on the local network.
    void askLanTable(int window, const QString& dev, int handle);

    // Questions of the stream choice still waiting for the LAN table.
    int pendingChecks() const { return m_pendingChecks; }
    bool waitsForRecordingStop() const { return m_needChange; }

private:
    void lanTableAnswer(int window, const QString& dev, int handle, int found);

    Host m_host;
    int m_pendingChecks = 0;
    bool m_needChange = false;
};
