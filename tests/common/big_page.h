#pragma once
// A large HTML page for the tests and benchmarks that need one (document
// answers, their lane and their memory): lines of twelve words of eight
// stems with numbers, the same for the same size, with one word of the
// caller's about 1.4 MB in (and none in a smaller page).
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace vorn_test {

inline void WriteBigPage(const std::string& path, size_t bytes, const std::string& title, const std::string& word) {
  const char* const kStems[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};
  std::string page = "<html><head><title>" + title + "</title></head><body>\n<p>";
  page.reserve(bytes + 64);
  std::uint32_t state = 7;
  size_t words = 0;
  while (page.size() < bytes) {
    state = state * 1103515245u + 12345u;
    page += kStems[(state >> 8) % 8];
    page += std::to_string((state >> 12) % 100000);
    page += ++words % 12 == 0 ? "\n" : " ";
    if (words == 200000) page += word + " ";
  }
  page += "</p></body></html>\n";
  std::ofstream(path, std::ios::binary) << page;
}

}  // namespace vorn_test
