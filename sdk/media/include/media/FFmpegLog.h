#pragma once

// FFmpeg's own messages (format dumps, decoder warnings) go to the library's log, with the
// rest of the library's output, instead of the process's standard error. Installed once;
// each FFmpeg user calls it before its first FFmpeg call that may print.
void FFmpegLogToLibraryLog();
