#pragma once
// Everything one run knows about the chosen data file, from the reader's
// buffers to the data arrays and the evaluation vector.

#include <string>
#include <vector>

namespace orvelant {

inline constexpr int kMaxRows = 1004;    // capacity of the row buffers
inline constexpr int kParamBuffer = 10;  // capacity of each parameter buffer
inline constexpr int kMaxModelNumber = 6;
inline constexpr std::size_t kFileNameLength = 200;

struct RunRecord {
  std::string filename = std::string(kFileNameLength, ' ');
  int modelno = 0;
  std::string modelname;
  int nparam = 0;
  int ndata = 0;
  int nxvar = 0;
  int nconst = 0;
  bool readok = false;
  // The data row the file ended in before it held all its values (1-based),
  // 0 when every row was filled.
  int incomplete_row = 0;
  std::string eqntext;

  // Read buffers, filled by the reader.
  std::vector<double> pinit, pboundlo_in, pboundhi_in;
  std::vector<double> x1buf, x2buf, x3buf, ybuf;

  // Data arrays in row order, and the model value of each row.
  std::vector<double> x1, x2, x3, y1, ycalc;

  // P1..Pnparam, X1..Xnxvar, C1..Cnconst.
  std::vector<double> var;
};

}  // namespace orvelant
