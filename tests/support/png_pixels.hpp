#pragma once
// The pixels of a PNG as a renderer writes it (8-bit RGB or RGBA, not
// interlaced), so that tests can look at what a real renderer drew.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvelant::testing {

struct Pixels {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<std::uint8_t> rgba;  // row by row, four bytes a pixel

  const std::uint8_t* at(unsigned x, unsigned y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

// Whether PNG files can be read here (zlib was found for the tests).
bool can_read_png();

// nullopt for a file that is not such a PNG.
std::optional<Pixels> read_png(const std::string& bytes);

}  // namespace orvelant::testing
