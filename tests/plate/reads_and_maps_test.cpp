// Kinetic reads and plate maps from rows of cells: what a good file gives,
// and each bad file's message, naming the file and the line.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>

#include "plate/kinetic_reads.hpp"
#include "plate/plate_map.hpp"
#include "plate_fixture.hpp"

namespace orvelant::testing {
namespace {

// Feeds short texts through cells_of into read_kinetic_reads and read_plate_map, then checks
// either the parsed value or the wording of the error. Both readers return a variant holding a
// result or a PlateInputError, and error_of turns that into one string. Tables of bad inputs can
// then be compared as plain text, and a good input that is refused prints its reason. "(accepted)"
// marks success, so a bad input that gets through shows as a mismatch instead of throwing from
// std::get.
template <class T>
std::string error_of(const std::variant<T, PlateInputError>& result) {
  if (const auto* e = std::get_if<PlateInputError>(&result)) return describe(*e);
  return "(accepted)";
}

// The text has semicolons between cells and decimal commas, so "0,120" must come out as 0.12 and
// not as two cells.
TEST(KineticReads, ReaderLayoutWithTemperatureAndTokens) {
  const auto result = read_kinetic_reads("p1.csv", "p1",
                                         cells_of("\n"
                                                  "Time;T\xc2\xb0 340;A1;A02;B12\n"
                                                  "0:00:00;37,0;0,100;0,200;OVRFLW\n"
                                                  "0:00:30;;0,110;;?????\n"
                                                  "\n"
                                                  "0:01:00;37,1;0,120\n",
                                                  ';', true));
  ASSERT_TRUE(std::holds_alternative<KineticReads>(result)) << error_of(result);
  const auto& r = std::get<KineticReads>(result);
  EXPECT_EQ(r.plate, "p1");
  EXPECT_EQ(r.times, (std::vector<double>{0, 30, 60}));
  EXPECT_EQ(r.lines, (std::vector<std::size_t>{3, 4, 6}));
  ASSERT_EQ(r.temperatures.size(), 3u);
  EXPECT_EQ(r.temperatures[0], 37.0);
  // An empty temperature cell becomes NaN and is not dropped, which keeps temperatures in step
  // with times.
  EXPECT_TRUE(std::isnan(r.temperatures[1]));
  ASSERT_EQ(r.wells.size(), 3u);
  // WellName takes a row from 0 and a column from 1, so A02 is {0, 2}, the same well as A2.
  EXPECT_EQ(r.wells[1].well, (WellName{0, 2}));
  EXPECT_EQ(r.wells[0].readings[2].value, 0.12);
  EXPECT_EQ(r.wells[1].readings[1].state, PointState::Missing);
  EXPECT_EQ(r.wells[1].readings[2].state, PointState::Missing);  // a short row
  // A reading over the reader's range keeps a state of its own, apart from Missing, although
  // neither has a usable number.
  EXPECT_EQ(r.wells[2].readings[0].state, PointState::OutOfRange);
  // The plate size follows from the wells in the header: B12 lies within 8 rows of 12, while P24
  // needs the 384-well layout.
  EXPECT_EQ(r.size, PlateSize::Wells96);
  const auto big = read_kinetic_reads("p.csv", "p", cells_of("Time,A1,P24\n0,1,2\n"));
  EXPECT_EQ(std::get<KineticReads>(big).size, PlateSize::Wells384);
}

TEST(KineticReads, BadReadsNameTheFileAndLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Times must strictly increase, so a repeated 0 is refused with the same message as a step back
  // from 30 to 20. In "1:75" the seconds part is past 59. A01 and A1 are one well, which is why
  // the pair counts as a duplicate.
  const Case cases[] = {
      {"Cycle,A1,A2\n1,0.1,0.2\n", "r.csv, line 1: column 1 is headed \"Cycle\", which is not a well name"},
      {"A1,A2\n0.1,0.2\n", "r.csv, line 1: no time column (a header named Time)"},
      {"Time,A1,X9\n0,0.1,0.2\n", "r.csv, line 1: column 3 is headed \"X9\", which is not a well name (A1 to P24)"},
      {"Time,A1,Q1\n0,0.1,0.2\n", "r.csv, line 1: column 3 is headed \"Q1\""},
      {"Time,A1,A01\n0,0.1,0.2\n", "r.csv, line 1: well A1 heads columns 2 and 3"},
      {"Time,Time,A1\n", "r.csv, line 1: two time columns (1 and 2)"},
      {"Time,A1\n0,0.1\n30,0.2\n20,0.3\n",
       "r.csv, line 4: the time goes backwards: 20 is not after the time of line 3"},
      {"Time,A1\n0,0.1\n0,0.2\n", "r.csv, line 3: the time goes backwards: 0 is not after the time of line 2"},
      {"Time,A1\n0,0.1\n1:75,0.2\n", "r.csv, line 3: the time \"1:75\" is not a time (seconds, mm:ss or h:mm:ss)"},
      {"Time,A1\n0,0.1\n,0.2\n", "r.csv, line 3: the time \"\" is not a time"},
      {"Time,A1\n0,high\n", "r.csv, line 2: well A1 (column 2) holds \"high\", which is not a reading"},
      {"Time,A1\n0,0.1,5\n", "r.csv, line 2: a value in column 3, beyond the header's 2 columns"},
      {"Time,A1\n", "r.csv, line 1: a header but no reads after it"},
      {"Time\n0\n", "r.csv, line 1: no well columns"},
      {"Time,,A1\n0,,1\n", "r.csv, line 1: column 2 of the header has no name"},
      {"\n\n", "r.csv: no header row: the read is empty"},
  };
  for (const auto& c : cases) {
    const std::string got = error_of(read_kinetic_reads("r.csv", "r", cells_of(c.text)));
    // Only the start of the message is compared, so a case may stop early, as the Q1 one does
    // after the quoted name. A message shorter than expected still fails, because substr then
    // returns all of it.
    EXPECT_EQ(got.substr(0, std::string(c.message).size()), c.message) << c.text;
  }
  // A trailing delimiter is no column.
  EXPECT_EQ(error_of(read_kinetic_reads("r.csv", "r", cells_of("Time,A1,\n0,1,\n"))), "(accepted)");
}

TEST(PlateMaps, LongFormWithPlatesAndRoles) {
  const auto result = read_plate_map("map.csv", cells_of("Plate,Well,Compound,Substrate,Role,\n"
                                                         "p1,A1,X,10,sample,\n"
                                                         "p2,A01,,0,Blank,\n"
                                                         "\n"
                                                         "p3,A1,Y,20,sample\n"
                                                         ",B3,Z,5,\n"));
  ASSERT_TRUE(std::holds_alternative<PlateMap>(result)) << error_of(result);
  const auto& map = std::get<PlateMap>(result);
  // Plate and Well identify a row and are left out of columns. The nameless column made by the
  // trailing comma is left out too.
  EXPECT_EQ(map.columns, (std::vector<std::string>{"Compound", "Substrate", "Role"}));
  ASSERT_TRUE(map.role.has_value());
  // The role index counts within columns, and so within each well's values, not within the cells
  // of the file: Role is the fifth cell but index 2.
  EXPECT_EQ(*map.role, 2u);
  ASSERT_EQ(map.wells.size(), 4u);
  EXPECT_EQ(map.wells[2].line, 5u);
  EXPECT_EQ(find_map_well(map, "p3", WellName{0, 1})->values[0], "Y");
  // The B3 row has an empty plate cell, so it answers for a plate the map never names. A1 is
  // listed only under p1, p2 and p3, so the same lookup for p9 gives a null pointer.
  EXPECT_EQ(find_map_well(map, "p9", WellName{1, 3})->values[0], "Z");  // a well of every plate
  EXPECT_EQ(find_map_well(map, "p9", WellName{0, 1}), nullptr);
  EXPECT_FALSE(is_blank_role(find_map_well(map, "p1", WellName{0, 1})->values[2]));
  EXPECT_TRUE(is_blank_role(find_map_well(map, "p2", WellName{0, 1})->values[2]));
}

TEST(PlateMaps, GridFormOf96And384Wells) {
  // Writes one grid: its name, a header with an empty corner and the column numbers, then a
  // lettered line for each row. The value callback gets the row from 0 and the column from 1, and
  // its result must convert to std::string.
  auto grid = [](const std::string& name, int rows, int cols, auto value) {
    std::string g = name + "\n";
    for (int c = 1; c <= cols; ++c) g += "," + std::to_string(c);
    g += "\n";
    for (int r = 0; r < rows; ++r) {
      g += std::string(1, static_cast<char>('A' + r));
      for (int c = 1; c <= cols; ++c) g += "," + std::string(value(r, c));
      g += "\n";
    }
    return g;
  };
  // Column 12 blanks; row H empty in every grid, so not in the map.
  const std::string text =
      grid("substrate", 8, 12, [](int r, int c) { return r == 7 ? std::string() : std::to_string(c * 10); }) + "\n" +
      grid("role", 8, 12, [](int r, int c) { return r == 7    ? ""
                                                    : c == 12 ? "empty"
                                                              : "sample"; });
  const auto result = read_plate_map("grid.csv", cells_of(text));
  ASSERT_TRUE(std::holds_alternative<PlateMap>(result)) << error_of(result);
  const auto& map = std::get<PlateMap>(result);
  EXPECT_EQ(map.columns, (std::vector<std::string>{"substrate", "role"}));
  EXPECT_EQ(map.wells.size(), 7u * 12u);
  // A grid has no plate names, so its wells are found under whatever plate is asked for.
  const MapWell* b12 = find_map_well(map, "any", WellName{1, 12});
  ASSERT_NE(b12, nullptr);
  // A well gathers one value from each grid, in the order of columns: 12 * 10 from substrate, then
  // "empty" from role.
  EXPECT_EQ(b12->values, (std::vector<std::string>{"120", "empty"}));
  EXPECT_EQ(b12->line, 4u);
  EXPECT_TRUE(is_blank_role(b12->values[1]));
  EXPECT_EQ(find_map_well(map, "any", WellName{7, 1}), nullptr);
  const auto big = read_plate_map("g.csv", cells_of(grid("compound", 16, 24, [](int, int) { return "C"; })));
  ASSERT_TRUE(std::holds_alternative<PlateMap>(big)) << error_of(big);
  EXPECT_EQ(std::get<PlateMap>(big).wells.size(), 384u);
  // A row of only its letter is a row of empty cells.
  std::string gaps = grid("x", 8, 12, [](int r, int) { return r == 2 ? "" : "1"; });
  // Cuts the run of commas from row C and leaves the bare letter. The search includes the newline
  // so that it matches only at the start of a row.
  gaps.replace(gaps.find("\nC,"), std::string("\nC,,,,,,,,,,,,").size(), "\nC");
  EXPECT_EQ(error_of(read_plate_map("g.csv", cells_of(gaps))), "(accepted)");
}

TEST(PlateMaps, BadMapsNameTheFileAndLine) {
  std::string seven_rows = "substrate\n,1,2,3,4,5,6,7,8,9,10,11,12\n";
  for (char r = 'A'; r <= 'G'; ++r) seven_rows += std::string(1, r) + ",1,1,1,1,1,1,1,1,1,1,1,1\n";
  std::string eleven = "substrate\n,1,2,3,4,5,6,7,8,9,10,11\nA,1\n";
  std::string nine_rows = seven_rows + "H,1\nI,1\n";
  std::string skipped = "s\n,1,2,3,4,5,6,7,8,9,10,11,12\nA,1\nC,1\n";
  std::string wide = "s\n,1,2,3,4,5,6,7,8,9,10,11,12\nA,1,1,1,1,1,1,1,1,1,1,1,1,7\n";
  std::string twice = seven_rows + "H,1\n\nsubstrate\n";
  struct Case {
    std::string text;
    const char* message;
  };
  // Duplicates are judged by plate and well together, with A01 read as A1, and the message gives
  // both lines. A line with a single cell is taken as a grid's name, so "s" alone fails for want
  // of a header, while "compound,s" is neither a grid nor a list with wells.
  const Case cases[] = {
      {"well,s\nA1,1\nB2,2\nA01,3\n", "m.csv, line 4: well A1 is in the map twice (lines 2 and 4)"},
      {"plate,well,s\np,A1,1\np,A1,3\n", "m.csv, line 3: well A1 of plate p is in the map twice (lines 2 and 3)"},
      {"well,s\nA1,1\nZ9,2\n", "m.csv, line 3: the well \"Z9\" is not a well name (A1 to P24)"},
      {"compound,s\nA,1\n", "m.csv, line 1: no well column (a header named well) and no grid"},
      {"well,,s\nA1,x,1\n", "m.csv, line 2: column 2 holds \"x\" but its header has no name"},
      {seven_rows, "m.csv, line 2: the grid \"substrate\" has 7 rows; a 12-column grid has 8 (A to H)"},
      {eleven,
       "m.csv, line 2: the header of grid \"substrate\" is not the column numbers 1 to 12 or 1 to 24 (it runs "
       "1 to 11)"},
      {nine_rows, "m.csv, line 11: the grid \"substrate\" has more than 8 rows (A to H)"},
      {skipped, "m.csv, line 4: row 2 of grid \"s\" is headed \"C\", not B"},
      {wide, "m.csv, line 3: row A of grid \"s\" has a value beyond column 12"},
      {twice, "m.csv, line 12: the grid \"substrate\" is in the map twice"},
      {"s\n", "m.csv, line 1: the grid \"s\" has no header after its name"},
      {"", "m.csv: the map is empty"},
  };
  for (const auto& c : cases) {
    const std::string got = error_of(read_plate_map("m.csv", cells_of(c.text)));
    // Here the whole message must match, unlike the reads test, so a change of wording at the end
    // of a message fails too.
    EXPECT_EQ(got, c.message) << c.text;
  }
}

}  // namespace
}  // namespace orvelant::testing
