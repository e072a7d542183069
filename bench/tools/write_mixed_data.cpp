// Writes the 1004-row mixed-model data of the fit benchmark as a data file,
// for whole runs of the program: write_mixed_data PATH.

#include <cstdio>
#include <fstream>

#include "mixed_model_data.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_mixed_data PATH\n");
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << orvelant::bench::mixed_model_file_text();
  out.close();
  return out ? 0 : 1;
}
