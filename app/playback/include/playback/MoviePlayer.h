#pragma once
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

// A local movie file player: open, play, pause, stop (back to the start), position, duration,
// rate (negative plays backwards), a picture at a time, and the view that shows it. The
// timing runs on the shell's timer interface, so tests drive it in virtual time.
class IMoviePlayer {
public:
    virtual ~IMoviePlayer() {}
    // Opens (or replaces) the content; false when the file cannot be read (duration 0).
    virtual bool open(const QString& path) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual double currentPlaybackTime() const = 0;
    virtual void setCurrentPlaybackTime(double seconds) = 0;
    virtual double duration() const = 0;
    virtual void setCurrentPlaybackRate(float rate) = 0;
    virtual float currentPlaybackRate() const = 0;
    // The picture nearest before the time (a key frame), null when there is none.
    virtual QImage thumbnailAt(double seconds) = 0;
    virtual QWidget* view() = 0;
};

namespace MoviePlayer {
using Maker = std::function<std::unique_ptr<IMoviePlayer>()>;
// The FFmpeg player unless a test set another maker (null restores it).
std::unique_ptr<IMoviePlayer> make();
void setMakerForTests(Maker m);
// A picture of the file at the time, without a player view (the gallery's thumbnails).
QImage thumbnail(const QString& path, double seconds);
} // namespace MoviePlayer
