#pragma once
// Runs a demo program's body against a temporary file standing in for its output and hands
// back what it wrote.
#include <cstdio>
#include <string>

template <class Run>
std::string CaptureOutput(Run run) {
    FILE* f = std::tmpfile();
    run(f);
    std::string text;
    std::rewind(f);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
    std::fclose(f);
    return text;
}
