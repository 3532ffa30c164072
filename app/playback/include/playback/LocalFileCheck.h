#pragma once
#include <QImage>
#include <QObject>
#include <QString>
#include <functional>

// Whether a file the application says it made (a picture, a snapshot, a recording, a download)
// is there and holds what it should, checked where it landed: present, not empty, and read back
// by what shows it (a picture decodes; a recording gives a picture through the player that plays
// it: the movie player's reader for an ordinary recording, the SDK's local player for a fisheye
// ".fvideo"). Each answer is "" when the file is good, else why not in a few words (for the
// program's own report lines). GUI thread; the slow reads run off it.
namespace LocalFileCheck {

// "" when dir exists or can be made and takes a new file, else why not. A quick look at the
// start of a run that will save there: a folder that cannot hold anything is said at once.
QString folderRefuses(const QString& dir);

// Saves img at path whole (temporary file, flush, rename) and reads it back: "" or why not.
QString savePicture(const QImage& img, const QString& path);

// A picture file (".png", ".jpg"): "" when it is there, not empty and decodes.
QString pictureProblem(const QString& path);

// "" when the file is there and not empty (what a check needs before it reads it).
QString presenceProblem(const QString& path);

// A recording at path: done("") once a picture was read from it, done(why) when it is missing,
// empty, holds no picture, or none came within timeoutMs (the caller raises it on slow builds).
// done runs on the GUI thread while context lives, never before the call returns.
void recording(const QString& path, QObject* context, std::function<void(QString)> done, int timeoutMs = 15000);

// Whether path names a fisheye recording (".fvideo"): those are read through the SDK.
bool isFisheyeRecording(const QString& path);

} // namespace LocalFileCheck
