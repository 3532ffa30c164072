#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace XGL {

// Reads a rectangle of the current framebuffer as RGBA bytes, top row first (x, y counted
// from the top-left corner as a person sees the picture). Needs a current context.
// framebufferHeight 0 means the current surface's height (the default framebuffer); a caller
// reading a framebuffer object of its own gives that object's height. Empty on failure.
std::vector<uint8_t> ReadPixelsTopDown(int x, int y, int width, int height,
                                       int framebufferHeight = 0);

// Writes RGBA bytes (top row first) as an 8-bit RGBA PNG. 0, or -1 on failure.
int SavePNG(const std::string& path, const uint8_t* rgba, int width, int height);

} // namespace XGL
