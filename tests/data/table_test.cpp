// Tables of rates: the columns found from the header or named, the cells
// read as numbers (decimal commas, missing values, bad cells), groups in
// the order of their first row, wide sheets of both kinds, and the units
// rule.

#include "data/table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/table_units.hpp"
#include "record/model_catalogue.hpp"

namespace orvelant::testing {
namespace {

// Checks how CSV text becomes grouped columns of numbers, and how those columns are scaled to
// handy sizes. Each table test passes a literal text and its options through one helper that reads
// it into either a table or a problem. Two further helpers unwrap that result, one for texts that
// must read and one for texts that must not, and each reports the wrong outcome as a test failure.
// Header words, single cells and scale factors are also tested by direct calls. The tests share no
// state, so they can run in any order.
TableRead read(const std::string& text, TableOptions options = {}) {
  CsvReader reader(text_source(text));
  return read_table(reader, options);
}

// For texts that must read. ADD_FAILURE records the problem's message but does not end the test,
// so the caller goes on with an empty Table that has no groups.
Table table_of(const std::string& text, TableOptions options = {}) {
  TableRead r = read(text, options);
  if (auto* p = std::get_if<TableProblem>(&r)) {
    ADD_FAILURE() << p->message;
    return {};
  }
  return std::get<Table>(r);
}

// The mirror of table_of: here a successful read is the failure, and the text is printed to show
// which case it was. The default problem returned then lets the caller's loop go on to its other
// cases.
TableProblem problem_of(const std::string& text, TableOptions options = {}) {
  TableRead r = read(text, options);
  if (auto* p = std::get_if<TableProblem>(&r)) return *p;
  ADD_FAILURE() << "read without a problem: " << text;
  return {};
}

// Needed for tables without an inhibitor column: with default options a header of just "S,v" is a
// usage error, as a case below shows.
TableOptions substrate_only() {
  TableOptions o;
  o.inhibitor_use = InhibitorUse::Unused;
  return o;
}

TEST(TableHeader, WordsIgnoreCaseBlanksAndATrailingUnit) {
  // Only the last bracketed part goes, so "Velocity (a) (b)" keeps its "(a)". A name that is
  // nothing but brackets, such as "(x)" or "[s]", stays whole rather than becoming empty.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"S", "s"},           {"[S] (uM)", "[s]"},  {"[s]", "[s]"},        {"Rate [uM/min]", "rate"},
      {" V 0 ", "v0"},      {"conc(M)", "conc"},  {"(x)", "(x)"},         {"Velocity (a) (b)", "velocity(a)"},
  };
  for (const auto& [name, word] : cases) EXPECT_EQ(header_word(name), word) << name;
}

TEST(TableColumns, AreFoundByTheirWordsInAnyDelimiter) {
  const std::vector<std::string> texts{
      "Substrate (uM),Inhibitor (uM),Rate (uM/min)\n1,0,2\n",
      "[S];[I];v0\n1;0;2\n",
      "x1\tx2\ty\n1\t0\t2\n",
      // A byte-order mark, quoted headers with commas in them, CRLF.
      "\xEF\xBB\xBF\"S (uM, mean)\",I,\"Activity (uM/min, corrected)\"\r\n1,0,2\r\n",
  };
  for (const std::string& text : texts) {
    const Table t = table_of(text);
    // ASSERT rather than EXPECT, because the next lines index groups[0] and must not run when
    // there is no group.
    ASSERT_EQ(t.groups.size(), 1u) << text;
    EXPECT_EQ(t.groups[0].s, std::vector<double>{1.0}) << text;
    EXPECT_EQ(t.groups[0].i, std::vector<double>{0.0}) << text;
    EXPECT_EQ(t.groups[0].v, std::vector<double>{2.0}) << text;
  }
  // "conc, uM" is no header word of the list: the comma makes it "conc,um".
  EXPECT_EQ(table_of("\"conc, uM\",I,activity\n1,0,2\n", [] {
              TableOptions o;
              o.substrate = "conc, uM";
              return o;
            }()).substrate,
            "conc, uM");
}

TEST(TableColumns, NamedOnesWinAndMissingOrAmbiguousOnesAreUsageErrorsListingTheHeader) {
  TableOptions named;
  named.substrate = "dose";
  named.rate = "signal";
  named.inhibitor_use = InhibitorUse::Unused;
  // The header also has a column called "rate", which would be found by its word. The expected 5
  // comes from "signal"; a 7 would mean that the automatic match had overruled the name.
  const Table t = table_of("well,dose,signal,rate\nA1,2,5,7\n", named);
  EXPECT_EQ(t.groups[0].v, std::vector<double>{5.0});

  struct Case {
    std::string text;
    TableOptions options;
    std::string message;
  };
  // Naming a column does not by itself settle which one is meant: "V", "v (a)" and "v (b)" all
  // reduce to the word "v", so the name fits two columns.
  TableOptions ambiguous_named = substrate_only();
  ambiguous_named.rate = "V";
  const std::vector<Case> cases{
      {"S,well\n1,2\n", substrate_only(),
       "the header has no rate column (v, v0, rate, velocity, activity or y): name it with --v; its columns are "
       "\"S\", \"well\""},
      {"S,conc,v\n1,2,3\n", substrate_only(),
       "the header has 2 substrate columns (\"S\", \"conc\"): name one with --s; its columns are \"S\", \"conc\", "
       "\"v\""},
      {"S,v\n1,2\n", {},
       "the header has no inhibitor column (i, [i], inhibitor or x2): name it with --i; its columns are \"S\", \"v\""},
      {"S,v (a),v (b)\n1,2,3\n", ambiguous_named,
       "--v \"V\": the header has 2 columns of that name; its columns are \"S\", \"v (a)\", \"v (b)\""},
  };
  for (const Case& c : cases) {
    const TableProblem p = problem_of(c.text, c.options);
    EXPECT_EQ(p.kind, TableProblem::Kind::Usage) << c.text;
    EXPECT_EQ(p.message, c.message) << c.text;
  }
  TableOptions by = substrate_only();
  by.by = {"plate"};
  EXPECT_EQ(problem_of("S,v\n1,2\n", by).message,
            "--by \"plate\": the header has no column of that name; its columns are \"S\", \"v\"");
  // The comparison takes an inhibitor column when there is one.
  TableOptions compare;
  compare.inhibitor_use = InhibitorUse::IfPresent;
  // The table's inhibitor is empty when no such column was found, and otherwise holds the header's
  // name for it.
  EXPECT_FALSE(table_of("S,v\n1,2\n", compare).inhibitor);
  EXPECT_EQ(table_of("S,I,v\n1,0,2\n", compare).inhibitor, "I");
}

TEST(TableCells, ReadAsTheDataFilesNumbersWithDecimalCommasWhereTheyBelong) {
  struct Case {
    std::string cell;
    bool decimal_comma;
    std::optional<double> value;
  };
  // A point is accepted even with decimal commas on, but a cell may hold just one decimal mark:
  // "1.2,5" and "1,2,5" give no value. The "d" in "1d2" is a Fortran exponent, so it reads as 100.
  // Hexadecimal and "inf" are turned down although C's strtod would take them.
  const std::vector<Case> cases{
      {"1.5", false, 1.5},   {" 2e-3 ", false, 2e-3}, {"+4", false, 4.0},     {"1d2", false, 100.0},
      {"1,5", true, 1.5},    {"1.5", true, 1.5},      {"-0,25", true, -0.25}, {"1,5", false, std::nullopt},
      {"1.2,5", true, std::nullopt}, {"1,2,5", true, std::nullopt},           {"abc", false, std::nullopt},
      {"", false, std::nullopt},     {"0x10", false, std::nullopt},           {"inf", false, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(cell_number(c.cell, c.decimal_comma), c.value) << c.cell;

  // A semicolon table reads decimal commas by itself; a comma table when told, in quotes.
  EXPECT_EQ(table_of("S;v\n0,5;1,25\n", substrate_only()).groups[0].s, std::vector<double>{0.5});
  // The quotes keep each comma inside its field. Without them the row would split into four fields
  // under a header of two.
  TableOptions forced = substrate_only();
  forced.decimal_comma = true;
  EXPECT_EQ(table_of("S,v\n\"0,5\",\"1,25\"\n", forced).groups[0].v, std::vector<double>{1.25});
  TableOptions tab = substrate_only();
  tab.delimiter = '\t';
  EXPECT_EQ(table_of("S\tRate (a,b)\n1\t2\n", tab).groups[0].v, std::vector<double>{2.0});
}

TEST(TableCells, MissingValuesLeaveRowsOutAndRecordTheirLines) {
  const Table t = table_of("S,v,note\n1,2,\n,3,x\n2,NA,\n3,NaN,\n4,nan,\n5,N/A,\n6,#N/A,\n7,-,\n8,?????,\n9,4,NA\n",
                           substrate_only());
  ASSERT_EQ(t.groups.size(), 1u);
  EXPECT_EQ(t.groups[0].s, (std::vector<double>{1, 9}));
  EXPECT_EQ(t.groups[0].lines, (std::vector<long>{2, 11}));
  EXPECT_EQ(t.groups[0].left_out, (std::vector<long>{3, 4, 5, 6, 7, 8, 9, 10}));
  // Lines of nothing but delimiters or blanks are no rows at all.
  EXPECT_TRUE(table_of("S,v\n1,2\n,,\n\n", substrate_only()).groups[0].left_out.empty());
}

TEST(TableCells, AnyOtherTextRefusesTheTableWithLineColumnAndText) {
  struct Case {
    std::string text;
    std::string message;
    long line;
  };
  const std::vector<Case> cases{
      {"S,Rate (uM/min)\n1,2\n2,fast\n", "line 3, column \"Rate (uM/min)\": \"fast\" is not a number", 3},
      {"S,v\n1e999,2\n", "line 2, column \"S\": \"1e999\" is beyond the range of numbers", 2},
      {"S,v\n1,2,3\n", "line 2 has 3 fields where the header has 2", 2},
      {"S,v\n\"1\n", "line 2: a quoted field is not closed before the end of the text", 2},
      {"\n\n", "the table has no header line", 0},
  };
  for (const Case& c : cases) {
    const TableProblem p = problem_of(c.text, substrate_only());
    // Faults in the contents are Refused, while columns that cannot be settled from the header and
    // the options are Usage.
    EXPECT_EQ(p.kind, TableProblem::Kind::Refused) << c.text;
    EXPECT_EQ(p.message, c.message) << c.text;
    EXPECT_EQ(p.line, c.line) << c.text;
  }
  // Trailing empty fields past the header are no fault.
  EXPECT_EQ(table_of("S,v\n1,2,,\n", substrate_only()).groups[0].v, std::vector<double>{2.0});
}

TEST(TableGroups, FollowTheByColumnsInTheOrderOfTheirFirstRow) {
  TableOptions one = substrate_only();
  one.by = {"compound"};
  const Table t = table_of("compound,S,v\nB,1,2\nA,1,3\nB,2,4\n A ,2,5\n", one);
  ASSERT_EQ(t.groups.size(), 2u);
  EXPECT_EQ(t.by, std::vector<std::string>{"compound"});
  EXPECT_EQ(t.groups[0].key, std::vector<std::string>{"B"});
  EXPECT_EQ(t.groups[0].v, (std::vector<double>{2, 4}));
  EXPECT_EQ(t.groups[1].key, std::vector<std::string>{"A"});
  EXPECT_EQ(t.groups[1].v, (std::vector<double>{3, 5}));
  EXPECT_EQ(t.groups[1].lines, (std::vector<long>{3, 5}));

  TableOptions two = substrate_only();
  two.by = {"Plate", "compound"};  // named in another letter case: found as a header word
  // Key parts follow the order of the by option, not of the header, so the first row's key is
  // plate "1", then compound "A". Rows one and three share that key and pool the rates 2 and 4.
  const Table u = table_of("compound,plate,S,v\nA,1,1,2\nA,2,1,3\nA,1,2,4\nB,1,1,5\n", two);
  ASSERT_EQ(u.groups.size(), 3u);
  EXPECT_EQ(u.by, (std::vector<std::string>{"plate", "compound"}));
  EXPECT_EQ(u.groups[0].key, (std::vector<std::string>{"1", "A"}));
  EXPECT_EQ(u.groups[0].v, (std::vector<double>{2, 4}));
  EXPECT_EQ(u.groups[1].key, (std::vector<std::string>{"2", "A"}));
  EXPECT_EQ(u.groups[2].key, (std::vector<std::string>{"1", "B"}));
}

TEST(TableWide, InhibitorLevelsFromTheHeaderOrReplicates) {
  TableOptions inhibited;
  inhibited.wide = true;
  const Table t = table_of("S (uM),0,2.5 uM,1e1uM\n1,10,8,\n2,15,NA,9\n", inhibited);
  ASSERT_EQ(t.groups.size(), 1u);
  const TableGroup& g = t.groups[0];
  EXPECT_EQ(g.s, (std::vector<double>{1, 1, 2, 2}));
  EXPECT_EQ(g.i, (std::vector<double>{0, 2.5, 0, 10}));
  EXPECT_EQ(g.v, (std::vector<double>{10, 8, 15, 9}));
  EXPECT_EQ(g.left_out, (std::vector<long>{2, 3}));

  TableOptions replicates = substrate_only();
  replicates.wide = true;
  // With the inhibitor unused the other headings need not be numbers: each column is a replicate
  // at the row's substrate value, and i stays empty instead of being filled with zeros.
  const Table r = table_of("S;rep 1;rep 2\n0,5;1,5;1,6\n1;2;\n", replicates);
  EXPECT_EQ(r.groups[0].s, (std::vector<double>{0.5, 0.5, 1}));
  EXPECT_TRUE(r.groups[0].i.empty());
  EXPECT_EQ(r.groups[0].v, (std::vector<double>{1.5, 1.6, 2}));

  const TableProblem p = problem_of("S,0,high\n1,2,3\n", inhibited);
  EXPECT_EQ(p.kind, TableProblem::Kind::Usage);
  EXPECT_EQ(p.message,
            "a wide table's column 3 is headed \"high\", not an inhibitor concentration; its columns are \"S\", "
            "\"0\", \"high\"");
  // The comparison reads numbered columns as inhibitor levels, others as replicates.
  TableOptions compare;
  compare.wide = true;
  compare.inhibitor_use = InhibitorUse::IfPresent;
  EXPECT_TRUE(table_of("S,0,5\n1,2,3\n", compare).inhibitor);
  EXPECT_FALSE(table_of("S,a,b\n1,2,3\n", compare).inhibitor);
}

TEST(TableUnits, OrdinaryNumbersStayAndOthersScaleByPowersOfTen) {
  // A column's largest size decides: 20 and 1e6 still count as ordinary, and so does 0.01 below,
  // where the zero beside it has no say.
  const std::vector<double> s{0.5, 20.0};
  const std::vector<double> v{-3.0, 1e6};
  EXPECT_FALSE(column_scales(s, {}, v).scaled());
  EXPECT_FALSE(column_scales(std::vector<double>{0.01, 0.0}, {}, v).scaled());

  const std::vector<double> molar{5e-7, 2.5e-5};
  const std::vector<double> per_second{1.2e-8, 3e-8};
  const ColumnScales c = column_scales(molar, std::vector<double>{0.0}, per_second);
  ASSERT_TRUE(c.scaled());
  EXPECT_EQ(c.substrate, 1e5);   // 2.5e-5 -> 2.5
  EXPECT_EQ(c.inhibitor, 1.0);   // zeros stay
  EXPECT_EQ(c.rate, 1e8);        // 3e-8 -> 3
  // The factor is the power of ten that brings a value to at least 1 and below 10, so 9.99 stays
  // and 10.0 becomes 1.
  EXPECT_EQ(decade_factor(1.0), 1.0);
  EXPECT_EQ(decade_factor(9.99), 1.0);
  EXPECT_EQ(decade_factor(10.0), 0.1);
  EXPECT_EQ(decade_factor(1e-300), 1e300);
  // One factor scales all three when one column is out of range.
  const ColumnScales mixed = column_scales(std::vector<double>{50.0}, {}, std::vector<double>{2e7});
  // 50 alone would stay as it is, but the rate of 2e7 triggers scaling for every column, so 50
  // becomes 5 and 2e7 becomes 2.
  EXPECT_EQ(mixed.substrate, 0.1);
  EXPECT_EQ(mixed.rate, 1e-7);

  // Three different factors, so that a parameter given the wrong column's factor shows up. Model
  // 2's third parameter gets 1 and is left unscaled; the last two of model 6 share the factor 100.
  const ColumnScales f{10.0, 100.0, 1000.0};
  EXPECT_EQ(parameter_scales(catalogue_model(2), f), (std::vector<double>{10.0, 1000.0, 1.0}));
  EXPECT_EQ(parameter_scales(catalogue_model(6), f), (std::vector<double>{10.0, 1000.0, 100.0, 100.0}));
}

}  // namespace
}  // namespace orvelant::testing
