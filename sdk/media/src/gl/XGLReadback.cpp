/*
 * Copies a rectangle of the current GL read framebuffer to memory with its top row first, and
 * stores such RGBA buffers as PNG files. Both halves share one layout, four bytes a pixel with no
 * gap between rows, so a buffer from ReadPixelsTopDown can go straight to SavePNG. Reading needs a
 * current GL context on the calling thread and answers an empty vector on failure.
 */
#include "media/gl/XGLReadback.h"
#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <png.h>
#include <cstdio>
#include <cstring>

namespace XGL {

std::vector<uint8_t> ReadPixelsTopDown(int x, int y, int width, int height,
                                       int framebufferHeight) {
    std::vector<uint8_t> out;
    if (width <= 0 || height <= 0 || x < 0 || y < 0) return out;
    // The framebuffer height turns a top-based row into GL's bottom-based one.
    GLint fbHeight = framebufferHeight;
    if (fbHeight <= 0) {
        EGLDisplay d = eglGetCurrentDisplay();
        EGLSurface s = eglGetCurrentSurface(EGL_READ);
        EGLint h = 0;
        if (d != EGL_NO_DISPLAY && s != EGL_NO_SURFACE) eglQuerySurface(d, s, EGL_HEIGHT, &h);
        fbHeight = h;
    }
    // A failed or skipped surface query leaves the height at 0, so such a read ends here too.
    if (y + height > fbHeight) return out;
    // Read into the buffer handed back and turned upside down in place: one picture-sized
    // buffer, not two.
    std::vector<uint8_t> raw((size_t)width * height * 4);
    GLint align = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &align);
    // Rows must be packed without gaps to fit raw: with an alignment of 8, a width of 3 would take
    // 16 bytes a row instead of 12. The caller's setting is put back afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // With a framebuffer 1080 high, y 100 and height 200, GL reads from row 780 up.
    glReadPixels(x, fbHeight - y - height, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    glPixelStorei(GL_PACK_ALIGNMENT, align);
    if (glGetError() != GL_NO_ERROR) return out;
    const size_t row = (size_t)width * 4;
    std::vector<uint8_t> spare(row);
    // Swaps rows from the outside in; at height 5 rows 0-4 and 1-3 change places and row 2 stays.
    for (int r = 0; r < height / 2; r++) {
        uint8_t* top = raw.data() + (size_t)r * row;
        uint8_t* bottom = raw.data() + (size_t)(height - 1 - r) * row;
        std::memcpy(spare.data(), top, row);
        std::memcpy(top, bottom, row);
        std::memcpy(bottom, spare.data(), row);
    }
    return raw;
}

int SavePNG(const std::string& path, const uint8_t* rgba, int width, int height) {
    if (!rgba || width <= 0 || height <= 0) return -1;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return -1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports later errors by jumping back to this setjmp, so a failed write also lands in
    // this cleanup, which deletes the partial file. The null checks come first because png_jmpbuf
    // needs a valid png.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        std::remove(path.c_str());
        return -1;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int r = 0; r < height; r++)
        png_write_row(png, const_cast<png_bytep>(rgba + (size_t)r * width * 4));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only at the close, so its result counts as part of the
    // save.
    return std::fclose(f) == 0 ? 0 : -1;
}

} // namespace XGL
