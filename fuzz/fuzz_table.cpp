// Tables on arbitrary bytes: the first byte chooses the options (delimiter,
// decimal comma, wide, inhibitor use, a group column), the rest is the
// table. Every input must end in a table or a problem, never a crash; the
// table read whole must equal the table read a byte at a time; every group's
// columns have one length; the first guess and the units rule take any
// group.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "data/self_start.hpp"
#include "data/table.hpp"
#include "data/table_units.hpp"
#include "record/model_catalogue.hpp"

namespace {

using namespace orvelant;

TableOptions options_from(std::uint8_t b) {
  TableOptions o;
  constexpr char kForced[] = {0, ',', ';', '\t'};
  if (const char d = kForced[b & 3]) o.delimiter = d;
  o.decimal_comma = (b & 4) != 0;
  o.wide = (b & 8) != 0;
  constexpr InhibitorUse kUses[] = {InhibitorUse::Needed, InhibitorUse::Unused, InhibitorUse::IfPresent,
                                    InhibitorUse::Needed};
  o.inhibitor_use = kUses[(b >> 4) & 3];
  if (b & 64) o.by = {"g"};
  if (b & 128) o.rate = "r";
  // Small limits, so that the fuzzer reaches them.
  o.limits.field = 64;
  o.limits.record = 256;
  o.limits.fields = 16;
  return o;
}

bool same(const TableRead& a, const TableRead& b) {
  if (a.index() != b.index()) return false;
  if (const auto* p = std::get_if<TableProblem>(&a)) {
    const auto& q = std::get<TableProblem>(b);
    return p->kind == q.kind && p->message == q.message && p->line == q.line;
  }
  const Table& s = std::get<Table>(a);
  const Table& t = std::get<Table>(b);
  if (s.header != t.header || s.groups.size() != t.groups.size()) return false;
  for (std::size_t k = 0; k < s.groups.size(); ++k) {
    const TableGroup& g = s.groups[k];
    const TableGroup& h = t.groups[k];
    if (g.key != h.key || g.lines != h.lines || g.left_out != h.left_out || g.s.size() != h.s.size()) return false;
    for (std::size_t r = 0; r < g.s.size(); ++r) {
      // Bitwise: both readings parse the same cells.
      if (g.s[r] != h.s[r] || g.v[r] != h.v[r] || (!g.i.empty() && g.i[r] != h.i[r])) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const TableOptions options = options_from(data[0]);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  CsvReader whole(text_source(text), options.limits);
  const TableRead read = read_table(whole, options);
  std::size_t at = 0;
  CsvReader trickle(
      [&](char* buffer, std::size_t) -> std::size_t {
        if (at >= text.size()) return 0;
        buffer[0] = text[at++];
        return 1;
      },
      options.limits);
  if (!same(read, read_table(trickle, options))) std::abort();

  const auto* table = std::get_if<Table>(&read);
  if (!table) return 0;
  for (const TableGroup& g : table->groups) {
    if (g.s.size() != g.v.size() || g.s.size() != g.lines.size()) std::abort();
    if (!g.i.empty() && g.i.size() != g.s.size()) std::abort();
    if (!g.s.empty() && table->inhibitor.has_value() == g.i.empty()) std::abort();
    column_scales(g.s, g.i, g.v);
    for (const Model& m : model_catalogue()) {
      if ((m.nxvar >= 2) != table->inhibitor.has_value()) continue;
      const StartBox box = first_guess(m, {g.s, g.i, g.v});
      if (box.start.size() != static_cast<std::size_t>(m.nparam)) std::abort();
    }
  }
  return 0;
}
