// Free-form number lists across records, and the "(i3)" field of the number prompt.

#include "io/list_input.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace orvelant {
namespace {

constexpr double kUnset = -777.0;  // marks targets a read must leave alone

struct ListCase {
  std::vector<std::string> records;
  std::vector<double> expected;  // kUnset where the target keeps its value
};

TEST(ListReader, ReadsValuesOfOneList) {
  const std::vector<ListCase> table = {
      {{"0.10, 0.10, 0.10\t !P1, P2, P3 LOWER BOUNDS"}, {0.1, 0.1, 0.1}},
      {{"100.0, 100.0, 100.0\t ! INITIAL P1, P2, P3 ESTIMATES"}, {100.0, 100.0, 100.0}},
      {{"1 2 3"}, {1, 2, 3}},
      {{"1\t2\t\t3"}, {1, 2, 3}},
      {{"  1 ,  2 ,3  "}, {1, 2, 3}},
      {{"1,2    3"}, {1, 2, 3}},
      {{"0.02   76"}, {0.02, 76}},
      {{"1.0E3 1.0e3 1.0D3 1.0d3"}, {1000, 1000, 1000, 1000}},
      {{"1e-2 +2.5 -.5 .5 100 7."}, {0.01, 2.5, -0.5, 0.5, 100, 7}},
      {{"2.5E+2 -1D-1"}, {250, -0.1}},
      // Repeat counts: r*c copies, r* empty values.
      {{"3*2.5"}, {2.5, 2.5, 2.5}},
      {{"2*, 7"}, {kUnset, kUnset, 7}},
      {{"1, 2*4"}, {1, 4, 4}},
      // Two commas in a row, or a leading comma, leave a target alone.
      {{"1,,3"}, {1, kUnset, 3}},
      {{",2,3"}, {kUnset, 2, 3}},
      {{"1 , , 3"}, {1, kUnset, 3}},
      // "/" ends the read.
      {{"1 /"}, {1, kUnset, kUnset}},
      {{"1, 2/ 3"}, {1, 2, kUnset}},
      {{"/", "1 2 3"}, {kUnset, kUnset, kUnset}},
      // The end of a record separates values; a read goes on to the next record.
      {{"1 2", "3"}, {1, 2, 3}},
      {{"1,", "2 3"}, {1, 2, 3}},
      {{"", "   ", "1 2 3"}, {1, 2, 3}},
      {{"1", "2", "3 4 5"}, {1, 2, 3}},
  };
  for (const ListCase& c : table) {
    ListReader reader(c.records);
    std::vector<double> got(c.expected.size(), kUnset);
    ReadResult r = reader.read_reals(got);
    EXPECT_EQ(r.status, ReadStatus::Ok) << c.records[0];
    EXPECT_EQ(got, c.expected) << c.records[0];
  }
}

TEST(ListReader, EachReadStartsOnANewRecord) {
  const std::vector<std::string> records = {"4                       ! NONCOMPETITIVE MODEL NUMBER", "1 2 3 4 5", "6,",
                                            "7 8", "9"};
  ListReader reader(records);
  int model = 0;
  ASSERT_EQ(reader.read_integers(std::span<int>(&model, 1)).status, ReadStatus::Ok);
  EXPECT_EQ(model, 4);
  std::vector<double> two(2);
  ASSERT_EQ(reader.read_reals(two).status, ReadStatus::Ok);
  EXPECT_EQ(two, (std::vector<double>{1, 2}));  // 3 4 5 are skipped with their record
  ASSERT_EQ(reader.read_reals(two).status, ReadStatus::Ok);
  EXPECT_EQ(two, (std::vector<double>{6, 7}));  // 8 goes with the rest of its record
  std::vector<double> one(1);
  ASSERT_EQ(reader.read_reals(one).status, ReadStatus::Ok);
  EXPECT_EQ(one[0], 9);
  EXPECT_EQ(reader.read_reals(one).status, ReadStatus::EndOfFile);
}

TEST(ListReader, ValueThatIsNotANumberFails) {
  struct ErrorCase {
    std::vector<std::string> records;
    std::size_t count;
    std::string message;
    int line;
  };
  const std::vector<ErrorCase> table = {
      {{"abc"}, 1, "Bad real number in item 1 of list input", 1},
      {{"1.0, x"}, 3, "Bad real number in item 2 of list input", 1},
      {{"1.0", "2.0 abc"}, 3, "Bad real number in item 3 of list input", 2},
      {{"1 2 1.2.3"}, 3, "Bad real number in item 3 of list input", 1},
      {{"1e"}, 1, "Bad real number in item 1 of list input", 1},
      {{"e5"}, 1, "Bad real number in item 1 of list input", 1},
      {{"--1"}, 1, "Bad real number in item 1 of list input", 1},
      {{"1 ."}, 2, "Bad real number in item 2 of list input", 1},
      {{"12abc 1"}, 2, "Bad real number in item 1 of list input", 1},
  };
  for (const ErrorCase& c : table) {
    ListReader reader(c.records);
    std::vector<double> got(c.count, kUnset);
    ReadResult r = reader.read_reals(got);
    EXPECT_EQ(r.status, ReadStatus::Error) << c.records.back();
    EXPECT_EQ(r.message, c.message) << c.records.back();
    EXPECT_EQ(r.line, c.line) << c.records.back();
  }
}

// The nearest double to the decimal value, its sign kept; beyond the
// doubles an infinity or a zero.
TEST(ParseRealValue, CorrectlyRoundedAndBeyondTheRange) {
  const double inf = std::numeric_limits<double>::infinity();
  const double tiny = std::numeric_limits<double>::denorm_min();
  struct Case {
    const char* text;
    double expected;
  };
  const Case cases[] = {
      {"+2.5", 2.5},
      {"-0", -0.0},
      {"+1.5D2", 150.0},
      {"-2.5d-1", -0.25},
      {"7.E+1", 70.0},
      {"0.1000000000000000055511151231257827021181583404541015625", 0.1},
      // The midpoint between 0.1 and the next double goes to the even one, 0.1.
      {"0.100000000000000012490009027033011079765856266021728515625", 0.1},
      {"0.100000000000000012490009027033011079765856266021728515626", 0.10000000000000002},
      {"1.7976931348623157E308", std::numeric_limits<double>::max()},
      {"1e-310", 1e-310},
      {"3e-324", tiny},  // above half the smallest denormal
      {"1e400", inf},
      {"-1D400", -inf},
      {"+1e400", inf},
      {"1.7976931348623159e308", inf},  // rounds past the largest double
      {"1e99999999999999999999999", inf},
      {"123456789012345678901234567890e290", inf},
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"2e-324", 0.0},  // below half the smallest denormal
      {"123456789012345678901234567890e-400", 0.0},
      {"0.00000000000000000001e-310", 0.0},
      {"-.00001d-99999999999999999999", -0.0},
  };
  for (const Case& c : cases) {
    const std::optional<double> v = parse_real_value(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*v), std::bit_cast<std::uint64_t>(c.expected)) << c.text << ": " << *v;
  }
}

TEST(ListReader, EndOfFileBeforeTheLastValue) {
  for (const std::vector<std::string>& records : {std::vector<std::string>{}, {""}, {"1 2"}, {"1", "  ", "2"}}) {
    ListReader reader(records);
    std::vector<double> got(3, kUnset);
    EXPECT_EQ(reader.read_reals(got).status, ReadStatus::EndOfFile) << records.size() << " records";
  }
}

TEST(ListReader, IntegerListsRefuseFractions) {
  const std::vector<std::string> records = {"4.5"};
  ListReader reader(records);
  int v = 0;
  EXPECT_EQ(reader.read_integers(std::span<int>(&v, 1)).status, ReadStatus::Error);
}

TEST(ReadI3, FirstThreeCharactersOnly) {
  struct I3Case {
    const char* line;
    std::optional<int> expected;
  };
  const I3Case table[] = {
      {"", 0},
      {"   ", 0},
      {"1", 1},
      {"  7", 7},
      {"02", 2},
      {"12345", 123},
      {"123abc", 123},
      {"1 2", 12},
      {"-5", -5},
      {"+7", 7},
      {" -1", -1},
      {"999", 999},
      {"a", std::nullopt},
      {"x", std::nullopt},
      {"1.5", std::nullopt},
      {"12a", std::nullopt},
      {"1,2", std::nullopt},
  };
  for (const I3Case& c : table) EXPECT_EQ(read_i3(c.line), c.expected) << '"' << c.line << '"';
}

}  // namespace
}  // namespace orvelant
