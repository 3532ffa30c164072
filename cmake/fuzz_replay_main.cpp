// Replay driver for fuzz targets in builds without libFuzzer: every seed file of the corpus
// folder, then a fixed number of deterministic mutations of them (bit flips, cuts, byte
// insertions, splices), so a sanitizer build exercises each parser on hostile input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR [RUNS]\n", argv[0]);
    return 2;
  }
  long runs = argc > 2 ? std::atol(argv[2]) : 10000;
  std::vector<std::vector<uint8_t>> seeds;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(argv[1], ec)) {
    if (!e.is_regular_file()) continue;
    std::ifstream f(e.path(), std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  if (seeds.empty()) seeds.emplace_back();
  for (const auto& s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());
  std::mt19937 rng(12345);
  for (long i = 0; i < runs; ++i) {
    std::vector<uint8_t> in = seeds[rng() % seeds.size()];
    int edits = 1 + rng() % 8;
    for (int k = 0; k < edits; ++k) {
      switch (rng() % 5) {
        case 0:
          if (!in.empty()) in[rng() % in.size()] ^= uint8_t(1u << (rng() % 8));
          break;
        case 1:
          if (!in.empty()) in.resize(rng() % in.size());
          break;
        case 2:
          in.insert(in.begin() + (in.empty() ? 0 : rng() % in.size()), uint8_t(rng()));
          break;
        case 3:
          if (!in.empty()) in[rng() % in.size()] = uint8_t(rng() % 2 ? 0xFF : 0x00);
          break;
        default: {
          const auto& o = seeds[rng() % seeds.size()];
          if (!o.empty()) {
            size_t from = rng() % o.size();
            in.insert(in.end(), o.begin() + from, o.end());
          }
        }
      }
    }
    LLVMFuzzerTestOneInput(in.data(), in.size());
  }
  std::printf("%zu seeds, %ld mutated inputs: clean\n", seeds.size(), runs);
  return 0;
}
