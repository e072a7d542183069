// The template engine on arbitrary templates and items. The engine caps
// repeat counts, widths and steps itself, so the items are taken as decoded.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.hpp"
#include "io/format_template.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvelant;
  fuzz::Bytes in(data, size);
  const std::size_t count = in.byte() % 6;
  std::vector<Item> items;
  for (std::size_t i = 0; i < count; ++i) {
    switch (in.byte() % 3) {
      case 0: items.emplace_back(in.text(40)); break;
      case 1: items.emplace_back(in.integer()); break;
      default: items.emplace_back(in.real()); break;
    }
  }
  const std::string_view tmpl = in.rest();
  (void)format_template(tmpl, items);
  (void)format_free(items);
  return 0;
}
