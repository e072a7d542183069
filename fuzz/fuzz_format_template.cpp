// The template engine on items decoded from the input and on templates that
// are either the rest of the input as it stands (the engine caps repeat
// counts, widths and steps itself) or built from it out of the documented
// descriptors. A built template's records are checked against the widths of
// the descriptors it was built from, walked here by the documented rules
// without the engine's parser or writer: every field exactly as wide as its
// descriptor says, blanks only where a position descriptor put them before a
// field, and a line end after every record but a last one left open by "$".
// Free-form records are checked the same way.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "io/format_template.hpp"

namespace {

using orvelant::Item;
using orvelant::fuzz::Bytes;

enum class Kind { A, Aw, Iw, I0, F, E, D, ES, G, X, TR, Slash, Group };

struct Descriptor {
  Kind kind = Kind::A;
  int repeat = 1;
  bool repeat_written = false;
  int w = 0;
  int d = -1;  // -1: no ".d"
  bool exponent_digits = false;
  std::vector<Descriptor> children;
};

constexpr int kMaxDepth = 3;
constexpr int kMaxListLength = 5;
// The engine ends a run of blanks at this many; a template of the program never comes near.
constexpr int kMaxBlanks = 10000;
// Far below the engine's own cap on steps, so both walk the template to its end.
constexpr long kMaxSteps = 400000;

std::vector<Descriptor> make_list(Bytes& in, int depth) {
  std::vector<Descriptor> list;
  const int n = in.byte() % (kMaxListLength + 1);
  for (int i = 0; i < n; ++i) {
    Descriptor x;
    x.kind = static_cast<Kind>(in.byte() % 13);
    if (x.kind == Kind::Group && depth >= kMaxDepth) x.kind = Kind::Slash;
    const std::uint8_t r = in.byte();
    // Position descriptors take no repeat count: the count of nX is its width.
    if ((r & 0x80) != 0 && x.kind != Kind::X && x.kind != Kind::TR) {
      x.repeat_written = true;
      x.repeat = r % 10;
    }
    const std::uint8_t w = in.byte();
    const std::uint8_t d = in.byte();
    switch (x.kind) {
      case Kind::Aw: x.w = w % 41; break;
      case Kind::Iw: x.w = 1 + w % 30; break;
      case Kind::F:
      case Kind::E:
      case Kind::D:
      case Kind::ES:
        x.w = 1 + w % 40;
        x.d = (d & 0x80) != 0 ? -1 : d % 20;
        x.exponent_digits = x.d >= 0 && (d & 0x40) != 0 && x.kind != Kind::F;
        break;
      case Kind::G:
        // G writes in fixed notation in w - 4 characters: narrower fields are not documented.
        x.w = 5 + w % 36;
        x.d = d % 20;
        break;
      case Kind::X:
      case Kind::TR: x.w = w % 40; break;
      case Kind::Group: x.children = make_list(in, depth + 1); break;
      default: break;
    }
    list.push_back(std::move(x));
  }
  return list;
}

// The template text, blanks sprinkled in and letters in either case as the
// input says: the engine ignores both.
class Renderer {
 public:
  explicit Renderer(Bytes& in) : in_(in) {}

  std::string render(const std::vector<Descriptor>& list, bool dollar) {
    out_ = "(";
    list_text(list);
    if (dollar) out_ += list.empty() || (in_.byte() & 1) ? "$" : ",$";
    out_ += ")";
    return std::move(out_);
  }

 private:
  void letters(std::string_view s) {
    const std::uint8_t style = in_.byte();
    for (char c : s) out_ += (style & 1) ? static_cast<char>(c - 'A' + 'a') : c;
    if (style & 2) out_ += ' ';
  }
  void number(int v) { out_ += std::to_string(v); }

  void list_text(const std::vector<Descriptor>& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i > 0) out_ += ',';
      const Descriptor& x = list[i];
      if (x.repeat_written) number(x.repeat);
      switch (x.kind) {
        case Kind::A: letters("A"); break;
        case Kind::Aw:
          letters("A");
          number(x.w);
          break;
        case Kind::Iw:
          letters("I");
          number(x.w);
          break;
        case Kind::I0: letters("I0"); break;
        case Kind::X:
          number(x.w);
          letters("X");
          break;
        case Kind::TR:
          letters("TR");
          number(x.w);
          break;
        case Kind::Slash: out_ += '/'; break;
        case Kind::Group:
          out_ += '(';
          list_text(x.children);
          out_ += ')';
          break;
        default: {
          letters(x.kind == Kind::F    ? "F"
                  : x.kind == Kind::E  ? "E"
                  : x.kind == Kind::D  ? "D"
                  : x.kind == Kind::ES ? "ES"
                                       : "G");
          number(x.w);
          if (x.d >= 0) {
            out_ += '.';
            number(x.d);
          }
          if (x.exponent_digits) {
            letters("E");
            number(1 + in_.byte() % 3);
          }
          break;
        }
      }
    }
  }

  Bytes& in_;
  std::string out_;
};

// One field of a record: the blanks written before it and its width.
struct Field {
  int blanks;
  std::size_t width;
};

struct Record {
  std::vector<Field> fields;
  bool ended = true;
};

// The records the documented rules give for the descriptors and items.
class Expected {
 public:
  explicit Expected(const std::vector<Item>& items) : items_(items) {}

  // False when the template takes more steps than this check walks.
  bool run(const std::vector<Descriptor>& list, bool dollar) {
    walk(list, dollar);
    // Reversion: from the last top-level group, with its repeat count.
    std::size_t restart = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i].kind == Kind::Group) restart = i;
    }
    const std::vector<Descriptor> tail(list.begin() + static_cast<std::ptrdiff_t>(restart), list.end());
    while (!stopped_ && next_ < items_.size()) {
      const std::size_t before = next_;
      end_record();
      open_ = false;
      walk(tail, dollar);
      if (next_ == before) break;
    }
    if (open_) {
      records_.push_back(std::move(current_));
      records_.back().ended = false;
    } else {
      end_record();
    }
    return steps_ <= kMaxSteps;
  }

  const std::vector<Record>& records() const { return records_; }

 private:
  void walk(const std::vector<Descriptor>& list, bool dollar) {
    walk_list(list);
    if (!stopped_ && dollar) open_ = true;
  }

  void walk_list(const std::vector<Descriptor>& list) {
    for (const Descriptor& x : list) {
      for (int r = 0; r < x.repeat && !stopped_; ++r) {
        if (++steps_ > kMaxSteps) stopped_ = true;
        if (stopped_) return;
        switch (x.kind) {
          case Kind::Group: walk_list(x.children); break;
          case Kind::X:
          case Kind::TR: pending_ = std::min(pending_ + x.w, kMaxBlanks); break;
          case Kind::Slash: end_record(); break;
          default:
            if (next_ >= items_.size()) {
              stopped_ = true;
              return;
            }
            current_.fields.push_back({pending_, width(x, items_[next_++])});
            pending_ = 0;
            break;
        }
      }
      if (stopped_) return;
    }
  }

  static std::size_t width(const Descriptor& x, const Item& item) {
    const auto* text = std::get_if<std::string>(&item.value);
    const auto* integer = std::get_if<long long>(&item.value);
    switch (x.kind) {
      case Kind::A:
        // A real is written free-form: 25 characters.
        return text ? text->size() : integer ? std::to_string(*integer).size() : 25;
      case Kind::I0:
        // Anything but an integer is one asterisk.
        return integer ? std::to_string(*integer).size() : 1;
      default: return static_cast<std::size_t>(x.w);
    }
  }

  void end_record() {
    records_.push_back(std::move(current_));
    current_ = Record{};
    pending_ = 0;  // blanks at the end of a record are not written
  }

  const std::vector<Item>& items_;
  std::size_t next_ = 0;
  std::vector<Record> records_;
  Record current_;
  int pending_ = 0;
  bool stopped_ = false;
  bool open_ = false;
  long steps_ = 0;
};

void check_records(const std::string& out, const std::vector<Record>& records) {
  std::size_t pos = 0;
  for (const Record& r : records) {
    for (const Field& f : r.fields) {
      for (int b = 0; b < f.blanks; ++b) {
        if (pos >= out.size() || out[pos++] != ' ') __builtin_trap();
      }
      pos += f.width;
      if (pos > out.size()) __builtin_trap();
    }
    if (r.ended && (pos >= out.size() || out[pos++] != '\n')) __builtin_trap();
  }
  if (pos != out.size()) __builtin_trap();
}

// A free-form record: each item with a blank before it, except a text right
// after a text; integers in 11 characters, reals in 25. No items: an empty line.
void check_free(const std::string& out, const std::vector<Item>& items) {
  std::size_t expected = 0;
  bool previous_text = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto* text = std::get_if<std::string>(&items[i].value);
    if (i == 0 || !(text && previous_text)) ++expected;
    expected += text ? text->size() : std::holds_alternative<long long>(items[i].value) ? 11 : 25;
    previous_text = text != nullptr;
  }
  if (out.size() != expected + 1 || out.back() != '\n') __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const std::uint8_t head = in.byte();
  const bool built = (head & 0x80) != 0;
  const std::size_t count = head % 8;
  std::vector<Item> items;
  for (std::size_t i = 0; i < count; ++i) {
    switch (in.byte() % 3) {
      case 0: items.emplace_back(in.text(40)); break;
      case 1: items.emplace_back(in.integer()); break;
      default: items.emplace_back(in.real()); break;
    }
  }
  check_free(orvelant::format_free(items), items);
  if (!built) {
    (void)orvelant::format_template(in.rest(), items);
    return 0;
  }
  const bool dollar = (in.byte() & 1) != 0;
  const std::vector<Descriptor> list = make_list(in, 1);
  const std::string tmpl = Renderer(in).render(list, dollar);
  Expected expected(items);
  if (!expected.run(list, dollar)) return 0;
  check_records(orvelant::format_template(tmpl, items), expected.records());
  return 0;
}
