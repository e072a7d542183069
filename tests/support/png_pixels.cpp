/*
 * Turns the bytes of a PNG into RGBA pixels. One walk over the chunks takes the sizes from the
 * header and gathers the compressed data; zlib inflates it, the row filters are undone and RGB is
 * widened to RGBA. Without ORVELANT_HAVE_ZLIB both functions give false and nullopt, so
 * can_read_png tells a missing zlib from a refused file.
 */
#include "support/png_pixels.hpp"

#ifdef ORVELANT_HAVE_ZLIB
#include <zlib.h>
#endif

#include <cstdlib>

namespace orvelant::testing {

#ifdef ORVELANT_HAVE_ZLIB
namespace {

// Needs at + 4 <= s.size(). The cast keeps a byte of 0x80 or more from sign-extending over the
// bits already gathered.
unsigned be32(const std::string& s, std::size_t at) {
  unsigned v = 0;
  for (std::size_t k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(s[at + k]);
  return v;
}

// The order of the tests settles ties, a before b before c, as the PNG filter requires.
int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

bool can_read_png() { return true; }

std::optional<Pixels> read_png(const std::string& png) {
  if (png.size() < 33 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return std::nullopt;
  Pixels px;
  std::string packed;
  int channels = 0;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const unsigned len = be32(png, at);
    const std::string type = png.substr(at + 4, 4);
    if (at + 12 + len > png.size()) return std::nullopt;
    if (type == "IHDR") {
      px.width = be32(png, at + 8);
      px.height = be32(png, at + 12);
      const int depth = static_cast<unsigned char>(png[at + 16]);
      const int colour = static_cast<unsigned char>(png[at + 17]);
      const int interlace = static_cast<unsigned char>(png[at + 20]);
      if (depth != 8 || interlace != 0 || (colour != 2 && colour != 6)) return std::nullopt;
      channels = colour == 6 ? 4 : 3;
    } else if (type == "IDAT") {
      // The IDAT chunks together form one zlib stream, so they are joined before inflating.
      packed += png.substr(at + 8, len);
    }
    at += 12 + len;
  }
  if (channels == 0 || px.width == 0 || px.height == 0) return std::nullopt;
  const std::size_t stride = static_cast<std::size_t>(px.width) * channels;
  // Each row has a filter byte in front: 2 x 2 RGB has a stride of 6 and inflates to 14 bytes.
  std::vector<std::uint8_t> raw((stride + 1) * px.height);
  uLongf size = raw.size();
  if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(packed.data()), packed.size()) != Z_OK ||
      size != raw.size()) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> rows(stride * px.height);
  for (std::size_t y = 0; y < px.height; ++y) {
    const int filter = raw[y * (stride + 1)];
    const std::uint8_t* in = &raw[y * (stride + 1) + 1];
    std::uint8_t* out = &rows[y * stride];
    const std::uint8_t* up = y ? &rows[(y - 1) * stride] : nullptr;
    for (std::size_t i = 0; i < stride; ++i) {
      // Neighbours are bytes already unfiltered, and count as 0 left of the first pixel and above
      // the first row.
      const int a = i >= static_cast<std::size_t>(channels) ? out[i - channels] : 0;
      const int b = up ? up[i] : 0;
      const int c = up && i >= static_cast<std::size_t>(channels) ? up[i - channels] : 0;
      int v = in[i];
      if (filter == 1) v += a;
      if (filter == 2) v += b;
      if (filter == 3) v += (a + b) / 2;
      if (filter == 4) v += paeth(a, b, c);
      // The sum wraps modulo 256: 200 + 100 is stored as 44.
      out[i] = static_cast<std::uint8_t>(v);
    }
  }
  px.rgba.resize(static_cast<std::size_t>(px.width) * px.height * 4);
  for (std::size_t p = 0; p < static_cast<std::size_t>(px.width) * px.height; ++p) {
    for (int k = 0; k < 4; ++k) px.rgba[p * 4 + k] = k < channels ? rows[p * channels + k] : 255;
  }
  return px;
}
#else
bool can_read_png() { return false; }
std::optional<Pixels> read_png(const std::string&) { return std::nullopt; }
#endif

}  // namespace orvelant::testing
