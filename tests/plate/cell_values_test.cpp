// The cells of reads and maps: times in their three forms, readings and the
// readers' tokens, well names, and the headers of the time and temperature
// columns.

#include "plate/cell_values.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "plate/well_names.hpp"

namespace orvelant {
namespace {

// The expected value is an optional, so one comparison checks both whether a text is accepted and
// the exact seconds.
TEST(PlateCells, Times) {
  struct Case {
    const char* text;
    // When true, the comma is the decimal mark and a point is refused: "75.5" gives nothing.
    bool decimal_comma;
    std::optional<double> seconds;
  };
  // Two fields are minutes and seconds, three are hours, minutes and seconds. Leading minutes may
  // pass 59, so "90:00" is 5400, but a field after a colon needs two digits and stays below 60.
  // 2:00:01.5 is 2 * 3600 + 1.5 = 7201.5.
  const Case cases[] = {
      {"0", false, 0.0},
      {"75", false, 75.0},
      {" 75.5 ", false, 75.5},
      {"75,5", true, 75.5},
      {"75.5", true, std::nullopt},
      {"1:15", false, 75.0},
      {"90:00", false, 5400.0},
      {"0:01:15", false, 75.0},
      {"2:00:01.5", false, 7201.5},
      {"0:00:30,25", true, 30.25},
      {"1:60", false, std::nullopt},
      {"0:60:00", false, std::nullopt},
      {"0:1:15", false, std::nullopt},
      {"1:5", false, std::nullopt},
      {"-3", false, std::nullopt},
      {"", false, std::nullopt},
      {"1:2:3:4", false, std::nullopt},
      {"abc", false, std::nullopt},
      {"1:15.", false, std::nullopt},
      {"1e2", false, 100.0},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_time_cell(c.text, c.decimal_comma), c.seconds) << c.text;
}

TEST(PlateCells, ReadingsAndTokens) {
  struct Case {
    const char* text;
    // Empty means the cell is refused as text, which differs from Missing, where the cell is
    // understood to hold no reading.
    std::optional<PointState> state;
    // Compared only for the state Value; the zeros in the other rows are fillers.
    double value;
  };
  // A number too large for a double, 1e999, is refused and does not become infinity or OutOfRange.
  const Case cases[] = {
      {"0.1234", PointState::Value, 0.1234},
      {" -0.5 ", PointState::Value, -0.5},
      {"1.5E-3", PointState::Value, 0.0015},
      {"", PointState::Missing, 0},
      {"  ", PointState::Missing, 0},
      {"NA", PointState::Missing, 0},
      {"#N/A", PointState::Missing, 0},
      {"-", PointState::Missing, 0},
      {"OVRFLW", PointState::OutOfRange, 0},
      {"Over", PointState::OutOfRange, 0},
      {"OVER", PointState::OutOfRange, 0},
      {"?????", PointState::OutOfRange, 0},
      {"?", PointState::OutOfRange, 0},
      {"high", std::nullopt, 0},
      {"0.1x", std::nullopt, 0},
      {"1e999", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    const auto r = parse_reading(c.text, false);
    // This must stop the test, not just record a failure: a result without an expected state would
    // make *c.state below undefined.
    ASSERT_EQ(r.has_value(), c.state.has_value()) << c.text;
    if (!r) continue;
    EXPECT_EQ(r->state, *c.state) << c.text;
    if (r->state == PointState::Value) {
      EXPECT_EQ(r->value, c.value) << c.text;
    }
  }
  EXPECT_EQ(parse_reading("0,25", true)->value, 0.25);
  EXPECT_FALSE(parse_reading("0,25", false).has_value());
}

// WellName holds the row counted from 0 and the column counted from 1, so "h12" is {7, 12}.
TEST(PlateCells, WellNames) {
  struct Case {
    const char* text;
    std::optional<WellName> well;
  };
  // The accepted range is A1 to P24. One leading zero is allowed, so "A01" equals "A1", while
  // "A001" is refused.
  const Case cases[] = {
      {"A1", WellName{0, 1}}, {"A01", WellName{0, 1}}, {"h12", WellName{7, 12}}, {" P24 ", WellName{15, 24}},
      {"B7", WellName{1, 7}}, {"Q1", std::nullopt},    {"A0", std::nullopt},     {"A25", std::nullopt},
      {"A001", std::nullopt}, {"1A", std::nullopt},    {"A", std::nullopt},      {"AA1", std::nullopt},
      {"A1.", std::nullopt},  {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_well_name(c.text), c.well) << c.text;
  EXPECT_EQ(well_text(WellName{15, 24}), "P24");
  EXPECT_EQ(well_text(WellName{0, 5}), "A5");
  // A 96-well plate ends at H12; one row or one column further needs 384 wells.
  EXPECT_EQ(smallest_plate(WellName{7, 12}), PlateSize::Wells96);
  EXPECT_EQ(smallest_plate(WellName{8, 1}), PlateSize::Wells384);
  EXPECT_EQ(smallest_plate(WellName{0, 13}), PlateSize::Wells384);
}

TEST(PlateCells, TimeAndTemperatureHeaders) {
  for (const char* h : {"Time", "time", " TIME ", "Time [s]", "Time (h:mm:ss)", "t", "Elapsed time"}) {
    EXPECT_TRUE(is_time_header(h)) << h;
  }
  for (const char* h : {"Timer", "A1", "Temperature", ""}) EXPECT_FALSE(is_time_header(h)) << h;
  // The degree sign comes as two UTF-8 bytes or as the single byte b0. The literal is split before
  // "C" because C is a hex digit and would be taken into the escape.
  for (const char* h : {"Temperature",
                        "Temp. [\xc2\xb0"
                        "C]",
                        "T\xc2\xb0 340", "T\xb0 405", "temp"}) {
    EXPECT_TRUE(is_temperature_header(h)) << h;
  }
  // Case matters for the single letter: "t" is a time header, and "T" needs the degree sign to be
  // a temperature.
  for (const char* h : {"Time", "T1", "A1", "t"}) EXPECT_FALSE(is_temperature_header(h)) << h;
}

}  // namespace
}  // namespace orvelant
