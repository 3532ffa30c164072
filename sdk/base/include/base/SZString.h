/*
 * Keeps a heap copy of a C text together with its byte length; constructors and copying
 * assignments build the buffer through Assign, which leaves freeing the previous one to its
 * caller.
 */
#pragma once
#include <cstdint>
#include <cstring>

// Owned text value; never holds a null pointer.
class SZString {
public:
    SZString() { Assign(nullptr); }
    SZString(const char* s) { Assign(s); }
    SZString(const SZString& o) { Assign(o.text); }
    SZString(SZString&& o) noexcept : text(o.text), length(o.length) {
        o.text = nullptr;
        o.Assign(nullptr);
    }
    virtual ~SZString() { delete[] text; }
    SZString& operator=(const char* s) {
        if (s == text) return *this;
        // The old buffer is freed only after the copy, so s may point into the middle of the
        // current text.
        char* old = text;
        Assign(s);
        delete[] old;
        return *this;
    }
    SZString& operator=(const SZString& o) { return *this = o.text; }
    SZString& operator=(SZString&& o) noexcept {
        // The source gets a fresh one-byte empty buffer, so its text is non-null again after the
        // move.
        if (this != &o) { delete[] text; text = o.text; length = o.length; o.text = nullptr; o.Assign(nullptr); }
        return *this;
    }
    const char* c_str() const { return text; }
    operator const char*() const { return text; }
    int64_t Length() const { return length; }
    bool Empty() const { return length == 0; }
    bool operator==(const char* s) const { return std::strcmp(text, s ? s : "") == 0; }

    char* text;
    int64_t length;

private:
    void Assign(const char* s) {
        length = s ? (int64_t)std::strlen(s) : 0;
        text = new char[length + 1];
        if (s && length) std::memcpy(text, s, (size_t)length);
        text[length] = 0;
    }
};
