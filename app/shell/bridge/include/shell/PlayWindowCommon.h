#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class MediaPlayerModel;

// What the live and the playback windows do alike, in one place.
namespace PlayWindowCommon {

// Starts a stopped player again, and one stuck starting anew (the model's restart: a playback
// model hands its player's plan to the new one), after resume has shown the picture area again.
// Returns the new play handle, or 0 when nothing was started.
int RestartUnlessPlaying(MediaPlayerModel* m, const std::function<void()>& resume);

// Pauses (mode 1), resumes (mode 0) or toggles (mode -1) the player; returns whether the
// window is now paused (also without a player, so the window shows what was asked).
bool PauseOrResume(MediaPlayerModel* m, int mode);

// Tells the window container whether it may page between windows: not on a device's own
// access point, nor when the caller says so (a fisheye picture being steered).
void PostPagingAllowed(bool forbidden);

// A snapshot's answer: a taken picture is listed in the gallery index off the GUI thread and
// the user told once it is; a failed one is told at once. Returns the words of a failure
// (empty on success); "no space" is told apart from other failures.
QString SnapshotTaken(QObject* owner, const QString& path, int result);

// Words of a failed snapshot or recording (refused at its start or ended by an error): a full
// disk and a folder that cannot be written (read-only storage) say so; other failures get the
// general words.
QString SnapshotFailureWords(int result);
QString RecordFailureWords(int result);

// Why a running stream is away, as every play place says it (live and playback windows, the
// remote and cloud playback screen): the device link lost (the session logs in again), the
// stream's media link closed while the device link stays, or no pictures for a while with the
// link up. In the last two the player asks for the stream again until it comes.
enum class StreamAway { DeviceLost, MediaLinkClosed, NoPictures };
// The text key of the words for it.
const char* StreamAwayKey(StreamAway why);
inline StreamAway StreamStopped(bool linkClosed) {
    return linkClosed ? StreamAway::MediaLinkClosed : StreamAway::NoPictures;
}

} // namespace PlayWindowCommon

// A window's owner, held weakly when it is a QObject: owner() is null once that object is
// gone, so a late player report never reaches a freed screen.
template <class D>
class WeakOwner {
public:
    void set(D* d) {
        m_owner = d;
        QObject* o = dynamic_cast<QObject*>(d);
        m_object = o;
        m_isObject = o != nullptr;
    }
    D* get() const { return m_isObject && !m_object ? nullptr : m_owner; }
private:
    D* m_owner = nullptr;
    QPointer<QObject> m_object;
    bool m_isObject = false;
};
