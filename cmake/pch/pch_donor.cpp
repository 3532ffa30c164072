// Compiles the shared precompiled header once; targets of the same kind reuse it.
int main() { return 0; }
