/*
 * Pads, trims, searches and recases texts, looks names up in a directory and makes texts fit for
 * messages. s_len_trim is the base of the trimming: trim_right cuts to its result, and ch_index
 * and file_name_exists search what trim_right leaves. No state is kept between calls. trim_right
 * returns a view into the caller's text, which must outlive it.
 */
#include "io/text_helpers.hpp"

#include <cstring>
#include <system_error>

namespace orvelant {

std::string pad_to(std::string_view text, std::size_t n) {
  // substr stops at the text's end, so a short text is no error: "abc" gives "ab" for n = 2 and
  // "abc" with two blanks for n = 5.
  std::string out(text.substr(0, n));
  out.resize(n, ' ');
  return out;
}

std::size_t s_len_trim(std::string_view text) {
  // For "ab" and 19 blanks n goes from 21 to 13 to 5 by eights, then to 2 by single steps.
  std::size_t n = text.size();
  // Padded texts end in long runs of blanks: past them eight at a time.
  while (n >= 8 && std::memcmp(text.data() + n - 8, "        ", 8) == 0) n -= 8;
  while (n > 0 && text[n - 1] == ' ') --n;
  return n;
}

std::string_view trim_right(std::string_view text) { return text.substr(0, s_len_trim(text)); }

std::string s_adjustl(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  return pad_to(text.substr(i), text.size());
}

std::string adjustl_blanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  return pad_to(text.substr(i), text.size());
}

std::size_t ch_index(std::string_view text, char c) {
  // Trimming first keeps a search for a blank out of the padding: "ab  " gives 0, "a b  " gives 2.
  auto pos = trim_right(text).find(c);
  return pos == std::string_view::npos ? 0 : pos + 1;
}

std::string removesp(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Where char is signed, bytes above 127 would compare as negative and be dropped without the
    // cast.
    if (static_cast<unsigned char>(c) > 32) out += c;
  }
  out.resize(text.size(), ' ');
  return out;
}

std::string uppercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string lowercase(std::string_view text) {
  std::string out;
  lowercase_into(text, out);
  return out;
}

void lowercase_into(std::string_view text, std::string& out) {
  out.assign(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

bool ch_is_space(char c) { return c == ' ' || (c >= 9 && c <= 13); }

std::filesystem::path resolve_in(const std::filesystem::path& dir, std::string_view name) {
  std::filesystem::path p{std::string(name)};
  return p.is_absolute() ? p : dir / p;
}

bool file_name_exists(const std::filesystem::path& dir, std::string_view name) {
  auto trimmed = trim_right(name);
  // The system would cut a name at a NUL byte and find what stands before it.
  if (trimmed.empty() || trimmed.find('\0') != std::string_view::npos) return false;
  // With an error code, a failed lookup counts as absent instead of throwing.
  std::error_code ec;
  return std::filesystem::exists(resolve_in(dir, trimmed), ec) && !ec;
}

std::string escaped_text(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\r') {
      s += "\\r";
    } else if (c == '\n') {
      s += "\\n";
    } else if (c == '\t') {
      s += "\\t";
    } else if (u < 32 || u == 127) {
      s += "\\x";
      s += "0123456789abcdef"[u >> 4];
      s += "0123456789abcdef"[u & 15];
    } else {
      s += c;
    }
  }
  return s;
}

std::string quoted_text(std::string_view text) {
  constexpr std::size_t kQuotedText = 40;  // how much of a text a message quotes
  // The cut comes before the escaping, so no escape is split; the quoted text may then exceed 40
  // characters.
  std::string s = escaped_text(text.substr(0, std::min(text.size(), kQuotedText)));
  if (text.size() > kQuotedText) s += "...";
  return "\"" + s + "\"";
}

}  // namespace orvelant
