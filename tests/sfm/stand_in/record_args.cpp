// Stand-in program for the scripts' Run statement: writes its arguments
// after the first, one a line, into the file the first one names (through
// a temporary name, so a reader sees the whole file or none).
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string path = argv[1];
  const std::string temp = path + ".part";
  std::FILE* out = std::fopen(temp.c_str(), "w");
  if (out == nullptr) return 1;
  for (int i = 2; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
  std::fclose(out);
  return std::rename(temp.c_str(), path.c_str()) == 0 ? 0 : 1;
}
