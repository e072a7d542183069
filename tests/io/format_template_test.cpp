// Template records and free-form records, one table per layout rule.

#include "io/format_template.hpp"
#include "io/line_writer.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace orvelant {
namespace {

// Checks, character by character, the text that numbers and strings become under Fortran-style
// layout templates and in free-form records. Most tests are tables of template, items and expected
// output that go through check_table, which formats each row and compares the whole result, line
// ends included. Two randomised tests instead compare the digit routines with std::to_chars, which
// serves as the reference for rounding. The LineWriter test sends its rows through one shared
// writer and also formats the same text at run time, so both routes must agree. Random generators
// have fixed seeds, so a failure can be repeated with the same build.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Case {
  const char* tmpl;
  // The type of the literal picks the kind of item: 'a' is a character, "a" a text, 3 an integer
  // and 3.0 a real. Changing the quotes or dropping the decimal point therefore tests a different
  // path, even where the expected text stays the same.
  std::vector<Item> items;
  std::string expected;  // every record with its line end
};

void check_table(const std::vector<Case>& table) {
  for (const Case& c : table) {
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch. The message names
    // the template and the item count because the failing row's position in the table is not
    // reported.
    EXPECT_EQ(format_template(c.tmpl, std::span<const Item>(c.items)), c.expected)
        << "template " << c.tmpl << " with " << c.items.size() << " items";
  }
}

// Without a width, A writes the whole text. A wider field pads on the left, so "ab" in A5 gets
// three blanks, and a narrower one keeps the first characters, so "abcdef" in A3 gives "abc". An
// empty text still fills its field: A1 writes one blank. A repeat count larger than the number of
// items, as in 100a1 with three, simply ends with the last item.
TEST(FormatTemplate, TextItems) {
  check_table({
      {"(A)", {"abc"}, "abc\n"},
      {"(A)", {"  padded  "}, "  padded  \n"},
      {"(A5)", {"ab"}, "   ab\n"},
      {"(a5)", {"abcde"}, "abcde\n"},
      {"(A3)", {"abcdef"}, "abc\n"},
      {"(A1)", {""}, " \n"},
      {"(1x, 100a1)", {"a", "b", "c"}, " abc\n"},
      // Character items, as the plot passes its cells, alone and mixed with texts.
      {"(1x, 100a1)", {'a', 'b', 'c'}, " abc\n"},
      {"(2x, 3a1, a2)", {'x', "y", 'z', "uv"}, "  xyzuv\n"},
      {"(3a1, 1x, a1)", {'p', 'q', 'r', 's'}, "pqr s\n"},
      {"(a1, a3, a)", {'c', 'd', 'e'}, "c  de\n"},
      {"(2a1, i3)", {'m', 'n', 5}, "mn  5\n"},
      {"(2a1)", {'a', 'b', 'c'}, "ab\nc\n"},
      {"(A,A)", {"back", "to back"}, "backto back\n"},
  });
}

// Negative zero compares equal to zero, so a test such as v < 0 would lose the sign; it has to
// come from the sign bit. The sign also takes a column: in D10.4 the text "-0.0000D+00" would need
// 11, so the zero before the point is dropped to fit 10.
TEST(FormatTemplate, NegativeZeroKeepsItsSignInEveryRealField) {
  check_table({
      {"(F10.6)", {-0.0}, " -0.000000\n"},
      {"(E12.5)", {-0.0}, "-0.00000E+00\n"},
      {"(D10.4)", {-0.0}, "-.0000D+00\n"},
      {"(ES14.6)", {-0.0}, " -0.000000E+00\n"},
      {"(g12.5)", {-0.0}, " -0.0000    \n"},
      {"(E12.5)", {0.0}, " 0.00000E+00\n"},
  });
  // The free-form field for a real is 26 columns wide: here two blanks, 19 characters of number
  // and five blanks where an exponent would stand.
  EXPECT_EQ(format_free({-0.0}), "  -0.0000000000000000     \n");
}

// The sign counts towards the width, so -999 fits I4 but -100 overflows I3. A value that does not
// fit fills the field with asterisks instead of being cut, and I0 takes just the columns the
// number needs.
TEST(FormatTemplate, Integers) {
  check_table({
      {"(I4)", {42}, "  42\n"},
      {"(I4)", {-42}, " -42\n"},
      {"(I4)", {-999}, "-999\n"},
      {"(I3)", {-100}, "***\n"},
      {"(I2)", {123}, "**\n"},
      {"(I3)", {1000}, "***\n"},
      {"(I0)", {0}, "0\n"},
      {"(I0)", {123456}, "123456\n"},
      {"(A,I0,A)", {"  Detected bit width : ", 64, " bits"}, "  Detected bit width : 64 bits\n"},
      {"(A,I0,A)", {"[", -17, "]"}, "[-17]\n"},
      {"(i3,2x,a)", {7, "x.dat"}, "  7  x.dat\n"},
      {"(a,i8)", {"n =", 5}, "n =       5\n"},
  });
}

TEST(FormatTemplate, FixedNotation) {
  check_table({
      {"(F10.6)", {0.987654321}, "  0.987654\n"},
      {"(F10.6)", {-0.5}, " -0.500000\n"},
      {"(F14.6)", {1234.5678}, "   1234.567800\n"},
      {"(F10.6)", {12345.0}, "**********\n"},
      {"(F10.6)", {1.0}, "  1.000000\n"},
      {"(F6.2)", {9.999}, " 10.00\n"},
      // The leading zero goes when the field is one short, then asterisks.
      {"(F8.6)", {0.5}, "0.500000\n"},
      {"(F7.6)", {0.5}, ".500000\n"},
      {"(F8.6)", {-0.5}, "-.500000\n"},
      {"(F6.6)", {0.5}, "******\n"},
      {"(F7.6)", {-0.5}, "*******\n"},
      // A negative value keeps its sign when it rounds to zero.
      {"(F6.2)", {-0.001}, " -0.00\n"},
      {"(F10.6)", {-0.0000001}, " -0.000000\n"},
      // The stored value decides; exact ties go to the even digit.
      {"(F10.6)", {0.0078125}, "  0.007812\n"},
      {"(F10.6)", {0.0234375}, "  0.023438\n"},
      {"(F5.2)", {0.125}, " 0.12\n"},
      {"(F5.2)", {0.375}, " 0.38\n"},
      {"(F5.1)", {0.35}, "  0.3\n"},  // 0.35 is stored just below the tie
      {"(f10.6)", {2.0}, "  2.000000\n"},
      {"(F10.6)", {3}, "  3.000000\n"},  // an integer item in a real field
      // Every digit is the stored value's exact expansion, correctly rounded.
      {"(F34.30)", {0.1}, "  0.100000000000000005551115123126\n"},
      {"(F26.0)", {1e23}, "  99999999999999991611392.\n"},
      {"(F6.0)", {2.5}, "    2.\n"},
      {"(F6.0)", {3.5}, "    4.\n"},
  });
}

// The quick way to a few decimals against the general conversion: values
// whose expansion ends in an exact tie, values next to ties, decimal
// fractions, every binary magnitude, and the ends of the quick way's range.
TEST(FixedDigits, AsTheGeneralConversionWritesThem) {
  std::mt19937_64 rng(11);
  // Each kind aims at a different rounding risk. Kind 0 divides an integer by a power of two,
  // which gives exact ties such as 5 / 2 = 2.5 at no decimals. Kind 1 steps one double away from n
  // + 0.5, where a tie rule applied by mistake would show. Kind 2 gives decimal fractions that
  // mostly have no exact binary form. Kind 3 covers binary exponents from -80 to 79.
  auto next_value = [&rng](int kind) {
    switch (kind) {
      case 0: return std::ldexp(static_cast<double>(rng() % 100000001), -static_cast<int>(rng() % 40));
      case 1: return std::nextafter(static_cast<double>(rng() % 1000) + 0.5, (rng() % 2) ? 1e9 : 0.0);
      case 2: return static_cast<double>(rng() % 10000000000ULL) / std::pow(10.0, static_cast<double>(rng() % 12));
      case 3: return std::ldexp(1.0 + static_cast<double>(rng() % 1000) / 1000.0, static_cast<int>(rng() % 160) - 80);
      // Bit patterns below 0x7ff0000000000000 have a clear sign bit and an exponent field that is
      // not all ones, which rules out infinities and NaNs.
      default: return std::bit_cast<double>(rng() % 0x7ff0000000000000ULL);  // any finite positive double
    }
  };
  // Chosen edges that random draws would hardly hit: the smallest denormal and the smallest normal
  // double, short ties, values near 2^64 or near 2^64 once multiplied by 10^9, and 9.999999999,
  // which carries into a new digit and becomes 10.00 at two decimals.
  std::vector<double> values{5e-324,
                             2.2250738585072014e-308,
                             0.5,
                             0.05,
                             1.5,
                             2.5,
                             0.125,
                             0.375,
                             1e19 / 1e9,
                             18446744073.709551,
                             18446744073.709553,
                             1.8446744073709552e19,
                             9.999999999,
                             0.0000000005,
                             0.00000000049999999999999999};
  for (int i = 0; i < 60000; ++i) values.push_back(next_value(i % 5));
  // The largest finite double has 309 digits before the point; with the point and ten decimals
  // that makes 320 characters, so neither buffer can run out and the std::to_chars result needs no
  // error check.
  char quick[800], general[800];
  for (double v : values) {
    for (int d = 0; d <= 10; ++d) {
      // fixed_digits returns the end of what it wrote, so the distance from the buffer's start is
      // the length; the view does not depend on a terminating zero.
      const std::string_view a(quick,
                               static_cast<std::size_t>(fixed_digits(quick, quick + sizeof quick, v, d) - quick));
      const char* end = std::to_chars(general, general + sizeof general, v, std::chars_format::fixed, d).ptr;
      // ASSERT stops at the first mismatch, as a broken routine could otherwise report hundreds of
      // thousands of failures.
      ASSERT_EQ(a, std::string_view(general, static_cast<std::size_t>(end - general))) << v << " to " << d;
    }
  }
}

// E and ES fields round to their significant digits as the general
// scientific conversion does, at the powers of ten, beside them, at exact
// ties and where rounding carries into a new leading digit.
TEST(SignificantDigits, EAndESFieldsAsTheGeneralScientificConversionRoundsThem) {
  std::mt19937_64 rng(29);
  // Zero does not suit this list: the check below would expect exponent x + 1 = 1 in the E field,
  // while a zero is written with E+00.
  std::vector<double> values{0.5, 0.125, 2.5, 0.0625, 1234.5, 99999.5, 9.9999995, 9.99995, 0.099999999999,
                             1.8446744073709552e19, 5e-324, 2.2250738585072014e-308};
  for (int p = -12; p <= 18; ++p) {
    const double t = std::pow(10.0, p);
    // The doubles just below and above each power of ten matter because few digits round the lower
    // one up to the power itself, which moves the exponent by one, while many digits keep it at a
    // row of nines.
    values.insert(values.end(), {t, std::nextafter(t, 0.0), std::nextafter(t, 1e300)});
  }
  for (int i = 0; i < 40000; ++i) {
    switch (i % 4) {
      case 0: values.push_back(std::ldexp(static_cast<double>(rng() % 100000001), -static_cast<int>(rng() % 50))); break;
      case 1:
        values.push_back(static_cast<double>(rng() % 10000000000ULL) / std::pow(10.0, static_cast<double>(rng() % 16)));
        break;
      case 2: values.push_back(std::ldexp(1.0 + static_cast<double>(rng() % 4096) / 4096.0, static_cast<int>(rng() % 120) - 60)); break;
      default: values.push_back(std::bit_cast<double>(rng() % 0x7ff0000000000000ULL)); break;
    }
  }
  char buf[64];
  for (double magnitude : values) {
    for (double v : {magnitude, -magnitude}) {
      // Seventeen significant digits are enough to tell any two doubles apart, so the range ends
      // there.
      for (int n = 1; n <= 17; ++n) {
        // "d.ddde+XX" from the standard conversion: the digits and the exponent.
        const char* end = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, n - 1).ptr;
        const std::string text(static_cast<const char*>(buf), end);
        const std::size_t e = text.find('e');
        // For 123.456 and n = 5 the reference text is "1.2346e+02", which leaves digits "12346"
        // and x = 2. With n = 1 there is no point to erase, as in "5e-324", hence the size check.
        std::string digits = text.substr(0, e);
        if (digits.size() > 1) digits.erase(1, 1);
        const int x = std::stoi(text.substr(e + 1));
        // Up to 99 the exponent is a letter, a sign and two digits; beyond that the letter gives
        // way to the third digit, so both forms take four columns: "E+99", then "+100".
        const auto exponent = [](int value) {
          const int mag = std::abs(value);
          const std::string sign = value < 0 ? "-" : "+";
          return mag <= 99 ? "E" + sign + (mag < 10 ? "0" : "") + std::to_string(mag) : sign + std::to_string(mag);
        };
        const std::string sign = v < 0 ? "-" : "";
        // The E form puts every digit after the point, 0.12346E+03 where the reference has
        // 1.2346e+02, so its exponent is one higher. Width 0 means no padding, which keeps the
        // leading zero and leaves no blanks to allow for.
        ASSERT_EQ(format_exponent(v, 0, n, 'E'), sign + "0." + digits + exponent(x + 1)) << v << " to " << n;
        // This function counts digits after the point, hence n - 1. At n = 1 the point is still
        // written, as in "5.E+00".
        ASSERT_EQ(format_scientific(v, 0, n - 1),
                  sign + digits.substr(0, 1) + (n > 1 ? "." + digits.substr(1) : ".") + exponent(x))
            << v << " to " << n;
      }
    }
  }
}

// A positive E12.6 value fills all 12 columns, so a negative one fits only by dropping the zero
// before the point. In E10.5 even "-.12346E+03" is one column too long, and asterisks result. The
// carry in rounding has to reach the exponent before its form is chosen.
TEST(FormatTemplate, ExponentNotation) {
  check_table({
      {"(E12.5)", {123.456}, " 0.12346E+03\n"},
      {"(E12.5)", {-123.456}, "-0.12346E+03\n"},
      {"(E12.6)", {123.456}, "0.123456E+03\n"},
      {"(E12.6)", {-123.456}, "-.123456E+03\n"},
      {"(D10.4)", {0.87}, "0.8700D+00\n"},
      {"(D10.4)", {-0.87}, "-.8700D+00\n"},
      {"(E12.5)", {0.0}, " 0.00000E+00\n"},
      {"(E12.5)", {0.00123456}, " 0.12346E-02\n"},
      {"(E12.5)", {9.999996}, " 0.10000E+02\n"},  // rounding carries into the exponent
      {"(E12.5)", {1.0}, " 0.10000E+01\n"},
      // Exponents beyond two digits lose the letter.
      {"(E12.5)", {1.0E98}, " 0.10000E+99\n"},
      {"(E12.5)", {1.0E99}, " 0.10000+100\n"},
      {"(E12.5)", {1.0E150}, " 0.10000+151\n"},
      {"(E12.5)", {1.0E-150}, " 0.10000-149\n"},
      {"(D12.5)", {1.0E150}, " 0.10000+151\n"},
      {"(E11.5)", {-123.456}, "-.12346E+03\n"},
      {"(E10.5)", {-123.456}, "**********\n"},
      {"(E8.5)", {123.456}, "********\n"},
      {"(e12.5)", {2.5}, " 0.25000E+01\n"},
      {"(E31.25)", {1.0 / 3.0}, "0.3333333333333333148296163E+00\n"},
      {"(E12.5)", {4.9406564584124654e-324}, " 0.49407-323\n"},
      {"(E12.5)", {1.7976931348623157e308}, " 0.17977+309\n"},
  });
}

TEST(FormatTemplate, ScientificNotation) {
  check_table({
      {"(ES14.6)", {123.456}, "  1.234560E+02\n"},
      {"(ES14.6)", {-0.00123456}, " -1.234560E-03\n"},
      {"(ES14.6)", {0.0}, "  0.000000E+00\n"},
      {"(ES14.6)", {1.0}, "  1.000000E+00\n"},
      {"(ES14.6)", {9.9999996}, "  1.000000E+01\n"},
      {"(ES14.6)", {1.0E200}, "  1.000000+200\n"},
      {"(ES14.6)", {-2.5E-120}, " -2.500000-120\n"},
      {"(ES10.6)", {123.456}, "**********\n"},
      {"(es14.6)", {1000.0}, "  1.000000E+03\n"},
  });
}

// With five digits asked for, a value that rounds to at least 0.1 and below 100000 is written in
// fixed form with five significant digits, followed by four blanks where the exponent would stand.
// Others take the E form. So 99999.6 rounds to 100000 and switches to E, while 0.099999996 rounds
// up to 0.10000 and stays fixed.
TEST(FormatTemplate, GeneralNotation) {
  check_table({
      {"(g12.5)", {123.456}, "  123.46    \n"},
      {"(g12.5)", {12345.6}, "  12346.    \n"},
      {"(g12.5)", {0.5}, " 0.50000    \n"},
      {"(g12.5)", {0.001}, " 0.10000E-02\n"},
      {"(g12.5)", {1.0E6}, " 0.10000E+07\n"},
      {"(g12.5)", {0.0}, "  0.0000    \n"},
      {"(g12.5)", {-123.456}, " -123.46    \n"},
      {"(g12.5)", {1.0}, "  1.0000    \n"},
      // The range test is made on the rounded value.
      {"(g12.5)", {99999.6}, " 0.10000E+06\n"},
      {"(g12.5)", {0.099999996}, " 0.10000    \n"},
      {"(g12.5)", {0.09999}, " 0.99990E-01\n"},
  });
}

// The decimals play no part here, only the width. Infinity is spelled out from 8 columns, or 9
// with a minus, shortened to Inf from 3, or 4 with a minus, and replaced by asterisks below that.
// NaN needs 3.
TEST(FormatTemplate, ValuesThatAreNotFinite) {
  check_table({
      {"(E12.5)", {kNaN}, "         NaN\n"},
      {"(E12.5)", {kInf}, "    Infinity\n"},
      {"(E12.5)", {-kInf}, "   -Infinity\n"},
      {"(F8.2)", {kInf}, "Infinity\n"},
      {"(F7.2)", {kInf}, "    Inf\n"},
      {"(F9.2)", {-kInf}, "-Infinity\n"},
      {"(F8.2)", {-kInf}, "    -Inf\n"},
      {"(F4.1)", {-kInf}, "-Inf\n"},
      {"(F3.1)", {-kInf}, "***\n"},
      {"(F3.1)", {kInf}, "Inf\n"},
      {"(F3.1)", {kNaN}, "NaN\n"},
      {"(F2.1)", {kNaN}, "**\n"},
      {"(F2.1)", {kInf}, "**\n"},
      {"(D10.4)", {kNaN}, "       NaN\n"},
      {"(ES14.6)", {-kInf}, "     -Infinity\n"},
      {"(g12.5)", {kInf}, "    Infinity\n"},
  });
}

// X and TR only move the position; the blanks appear once something is written after them, so they
// vanish before a slash or the end of a record. A slash ends the current record and the end of the
// template ends another, which is why "(/)" alone gives two line ends.
TEST(FormatTemplate, PositionsAndRecordControl) {
  check_table({
      {"(A,3X,A)", {"ab", "cd"}, "ab   cd\n"},
      {"(A,TR2,A)", {"ab", "cd"}, "ab  cd\n"},
      {"(3X,A)", {"t"}, "   t\n"},
      {"(2X,A)", {"t"}, "  t\n"},
      // Blanks at the end of a record are not written.
      {"(A,3X)", {"ab"}, "ab\n"},
      {"(A,TR4)", {"ab"}, "ab\n"},
      {"(A,3X,/,A)", {"a", "b"}, "a\nb\n"},
      {"(/8X,A)", {"t"}, "\n        t\n"},
      {"(tr68, a)", {"Y-VALUE"}, std::string(68, ' ') + "Y-VALUE\n"},
      // The blanks of a padded text are its own and stay.
      {"(/tr17, a56)",
       {std::string("TITLE") + std::string(507, ' ')},
       "\n" + std::string(17, ' ') + "TITLE" + std::string(51, ' ') + "\n"},
      {"(1X,A,1X,A/)", {"a", "b"}, " a b\n\n"},
      {"(/1X,A,1X,I2/)", {"n:", 5}, "\n n:  5\n\n"},
      {"(/,A)", {"t"}, "\nt\n"},
      {"(A,/)", {"t"}, "t\n\n"},
      {"(/A/)", {"t"}, "\nt\n\n"},
      {"(/a,I0,1x,a)", {"n: ", 3, "found"}, "\nn: 3 found\n"},
      {"(/)", {}, "\n\n"},
      {"(A,/,A)", {"a", "b"}, "a\nb\n"},
      // "$" leaves the record open.
      {"(a$)", {"Select: "}, "Select: "},
      {"(2X,A$)", {"Is it: "}, "  Is it: "},
      {"(1X,A,A$)", {"prompt", " "}, " prompt "},
      {"(/A,$)", {"Press <enter> to quit: "}, "\nPress <enter> to quit: "},
      // Letters in either case, blanks inside ignored.
      {"( 3x , a , f10.6 )", {"v", 1.5}, "   v  1.500000\n"},
  });
}

// The 3X inside a repeated group adds to what follows the group: before "c" there are three blanks
// from the last repetition and one from 1X. At the end of the record the same 3X leaves nothing.
TEST(FormatTemplate, RepeatCountsAndGroups) {
  check_table({
      {"(3I3)", {1, 2, 3}, "  1  2  3\n"},
      {"(2(A,I2))", {"a", 1, "b", 2}, "a 1b 2\n"},
      {"(2(A,2(I2)))", {"a", 1, 2, "b", 3, 4}, "a 1 2b 3 4\n"},
      {"(3(A5,3X))", {"1", "22", "333"}, "    1      22     333\n"},
      {"(3(A5,3X), 1X,A)", {"1", "22", "333", "c"}, "    1      22     333    c\n"},
      {"(2X,3A2)", {"a", "b", "c"}, "   a b c\n"},
  });
}

// Items left over when the template runs out start a new record and go back to the last top-level
// group, or to the beginning if there is none. In "(A,2(I3))" the values 1 and 2 follow "x", then
// 3 and 4 fill a second record and 5 a third, without the A. A plain repeat such as 2I2 is not a
// group and is not returned to.
TEST(FormatTemplate, ReversionStartsANewRecord) {
  const std::string f = "  1.000000E+00";
  std::vector<Item> twelve(12, Item(1.0));
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += f;
  EXPECT_EQ(format_template("(10ES14.6)", std::span<const Item>(twelve)), ten + "\n" + f + f + "\n");

  const std::string g = "      1.000000";
  std::vector<Item> six(6, Item(1.0));
  EXPECT_EQ(format_template("(4(F14.6,1X))", std::span<const Item>(six)),
            g + " " + g + " " + g + " " + g + "\n" + g + " " + g + "\n");

  check_table({
      // Without a group the whole template is used again.
      {"(A,I2)", {"a", 1, "b", 2}, "a 1\nb 2\n"},
      {"(I2,I2)", {1, 2, 3}, " 1 2\n 3\n"},
      // With a group, the last top-level group and its repeat count.
      {"(A,2(I3))", {"x", 1, 2, 3, 4, 5}, "x  1  2\n  3  4\n  5\n"},
      {"(A,1X,2I2,A,2(I2))", {"a", 1, 2, "b", 3, 4, 5, 6}, "a  1 2b 3 4\n 5 6\n"},
      {"(3X,A,I1,A,1X,10(5X,D10.4))", {"P", 1, ":", 1.0, -0.5}, "   P1:      0.1000D+01     -.5000D+00\n"},
  });
  // Eleven reals against a group of ten: the eleventh opens a second record with the group's own
  // 5X, while the heading "P2:" is not repeated.
  std::vector<Item> row = {"P", 2, ":"};
  for (int i = 0; i < 11; ++i) row.emplace_back(1.0);
  std::string first = "   P2: ";
  for (int i = 0; i < 10; ++i) first += "     0.1000D+01";
  EXPECT_EQ(format_template("(3X,A,I1,A,1X,10(5X,D10.4))", std::span<const Item>(row)), first + "\n     0.1000D+01\n");
}

// Descriptors that need no item still take effect until one asks for an item that is not there. So
// "(A,/,I4)" with one text ends two records, and an empty item list still yields a line end.
TEST(FormatTemplate, OutputStopsAtTheFirstDescriptorWithoutItem) {
  check_table({
      {"(A,I4,A,E12.5)", {"t", 12, "u"}, "t  12u\n"},
      {"(A,3X,I4)", {"t"}, "t\n"},
      {"(A,/,I4)", {"t"}, "t\n\n"},
      {"(A)", {}, "\n"},
      {"(/A)", {}, "\n\n"},
      {"(3X,A)", {}, "\n"},
  });
}

// The program's templates are literals parsed while compiling; they must
// write what the same text parsed at run time writes. One writer takes the
// whole table, so a record left over from the one before would show.
TEST(LineWriter, LiteralTemplatesWriteAsTheTextParsedAtRunTime) {
  // tmpl and text must hold the same template; a change to one without the other makes the two
  // routes format different layouts.
  struct LiteralCase {
    Template tmpl;
    const char* text;
    std::vector<Item> items;
    std::string expected;
  };
  // An unknown letter such as q is skipped without using up an item, and the E3 suffix is accepted
  // but leaves a two-digit exponent. The "$" row leaves its record open, and the row after it
  // expects "short" with no line end put in between.
  const std::vector<LiteralCase> table = {
      {"(3X,A,I1,A,1X,E12.6,1X,A,1X,E12.6, 2X,A,E12.6,A,1X,E12.6,A)",
       "(3X,A,I1,A,1X,E12.6,1X,A,1X,E12.6, 2X,A,E12.6,A,1X,E12.6,A)",
       {"P(", 1, ") =", 0.5, "+/-", 0.25, "[", 0.125, ",", 1.0, "]"},
       "   P(1) = 0.500000E+00 +/- 0.250000E+00  [0.125000E+00, 0.100000E+01]\n"},
      // Descriptors after a group, groups inside groups.
      {"(2(A,I2),1X,A)", "(2(A,I2),1X,A)", {"a", 1, "b", 2, "c"}, "a 1b 2 c\n"},
      {"(I1,2(A1,2(I1)),A)", "(I1,2(A1,2(I1)),A)", {1, 'x', 2, 3, 'y', 4, 5, "end"}, "1x23y45end\n"},
      // Reversion at the last group of the top level, one holding a group.
      {"(2(I1),A,2(I2))", "(2(I1),A,2(I2))", {1, 2, "t", 3, 4, 5, 6, 7}, "12t 3 4\n 5 6\n 7\n"},
      {"(A,2(I1,2(A1)))", "(A,2(I1,2(A1)))", {"r", 1, 'a', 'b', 2, 'c', 'd', 3, 'e', 'f'}, "r1ab2cd\n3ef\n"},
      // Blanks, lower case, a letter that is no descriptor, exponent digits.
      {"( 2x , a , q , i3 )", "( 2x , a , q , i3 )", {"v", 7}, "  v  7\n"},
      {"(ES12.4E3, E12.5E3)", "(ES12.4E3, E12.5E3)", {1.5, 1.5}, "  1.5000E+00 0.15000E+01\n"},
      {"(tr3,a$)", "(tr3,a$)", {"Select: "}, "   Select: "},
      {"(A)", "(A)", {"short"}, "short\n"},
  };
  TextCollector text;
  LineWriter out(text);
  for (const LiteralCase& c : table) {
    // The collector keeps the output of all rows, so remembering its size first lets each
    // comparison see just what this row added. It also requires write to have delivered everything
    // by the time it returns, even for a record left open.
    const std::size_t before = text.text().size();
    out.write(c.tmpl, std::span<const Item>(c.items));
    EXPECT_EQ(text.text().substr(before), c.expected) << c.text;
    EXPECT_EQ(format_template(c.text, std::span<const Item>(c.items)), c.expected) << c.text;
  }
  // A template made while running: the file list's number column.
  const std::size_t before = text.text().size();
  out.write(ParsedTemplate("(i" + std::to_string(4) + ",2x,a)"), {12, "a.dat"});
  EXPECT_EQ(text.text().substr(before), "  12  a.dat\n");
}

// An integer takes 12 columns and a real 26, NaN and infinities included. A text gets one blank
// before it at the start of a record or after a number, but not after another text, so "ab" and
// "cd" join up. An empty text still brings its blank, while an empty list gives a bare line end.
TEST(FormatFree, Records) {
  struct FreeCase {
    std::vector<Item> items;
    std::string expected;
  };
  const std::vector<FreeCase> table = {
      {{1.0}, "   1.0000000000000000     \n"},
      {{0.5}, "  0.50000000000000000     \n"},
      {{0.00001}, "   1.0000000000000001E-005\n"},
      {{-1.0}, "  -1.0000000000000000     \n"},
      {{0.0}, "   0.0000000000000000     \n"},
      {{0.1}, "  0.10000000000000001     \n"},
      {{12345.678}, "   12345.678000000000     \n"},
      {{1.0E17}, "   1.0000000000000000E+017\n"},
      {{-2.5E20}, "  -2.5000000000000000E+020\n"},
      {{"Data points:", 10}, " Data points:" + std::string(10, ' ') + "10\n"},
      {{"n:", 0}, " n:           0\n"},
      {{-5}, "          -5\n"},
      {{"ab", "cd"}, " abcd\n"},
      {{"x", 1.0, 2}, " x   1.0000000000000000" + std::string(16, ' ') + "2\n"},
      {{1, "t"}, "           1 t\n"},
      {{"text"}, " text\n"},
      {{""}, " \n"},
      {{}, "\n"},
      {{kNaN}, std::string(23, ' ') + "NaN\n"},
      {{kInf}, std::string(18, ' ') + "Infinity\n"},
      {{-kInf}, std::string(17, ' ') + "-Infinity\n"},
  };
  for (const FreeCase& c : table) {
    EXPECT_EQ(format_free(std::span<const Item>(c.items)), c.expected) << "items: " << c.items.size();
  }
}

}  // namespace
}  // namespace orvelant
