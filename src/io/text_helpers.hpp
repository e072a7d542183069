#pragma once
// Helpers for the blank-padded fixed-length texts the dialogue works with.
// Trailing blanks never count; only the blank (code 32) is a blank here.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvelant {

// The text cut to n characters or padded with blanks to n.
std::string pad_to(std::string_view text, std::size_t n);

// Length without trailing blanks.
std::size_t s_len_trim(std::string_view text);

// The text without its trailing blanks.
std::string_view trim_right(std::string_view text);

// Moves the text left over its leading blanks and tabs and blanks the freed
// tail; a text of blanks and tabs only becomes all blanks. Keeps the length.
std::string s_adjustl(std::string_view text);

// Leading blanks moved to the end (blanks only), same length.
std::string adjustl_blanks(std::string_view text);

// 1-based position of the first c in the text up to its last non-blank; 0 if absent.
std::size_t ch_index(std::string_view text, char c);

// Every character of code 32 or below removed, left-justified, padded to the
// original length.
std::string removesp(std::string_view text);

// "a" to "z" to upper case, everything else unchanged (whatever the locale).
std::string uppercase(std::string_view text);

// "A" to "Z" to lower case, everything else unchanged (whatever the locale).
std::string lowercase(std::string_view text);
// The same into out, whose room is kept from call to call.
void lowercase_into(std::string_view text, std::string& out);

// A text as a message shows it whole: CR, LF, tab and the other control
// characters as escapes, so that no name can forge a line of its own.
std::string escaped_text(std::string_view text);

// A text as a message quotes it, in double quotes: CR, LF, tab and the other
// control characters as escapes, a text longer than 40 characters cut with "...".
std::string quoted_text(std::string_view text);

// True for a blank and the control characters 9 to 13.
bool ch_is_space(char c);

// True when an entry of that name (trailing blanks ignored) exists; a name
// without a directory part is looked up in dir.
bool file_name_exists(const std::filesystem::path& dir, std::string_view name);

// A name as the user typed it, resolved against dir the way the file
// system would: relative names below dir, absolute names unchanged.
std::filesystem::path resolve_in(const std::filesystem::path& dir, std::string_view name);

}  // namespace orvelant
