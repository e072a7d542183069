// The HTML page of a run: hostile names shown as text, the same bytes for
// the same time and any number of jobs, a page that names nothing outside
// itself; and what a real browser (headless Chromium, when installed) makes
// of it: the summary rows, a section and a figure per fitted file, the
// warnings, and screenshots kept in the build folder.

#include "batch/html_report.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "batch/batch_support.hpp"
#include "batch/plate_heat_map.hpp"
#include "support/test_support.hpp"

namespace orvelant::batch {
namespace {

namespace fs = std::filesystem;
using orvelant::testing::model1_data;
using orvelant::testing::read_file;
using orvelant::testing::run_batch_args;
using orvelant::testing::TempDir;

// The source folder comes in as a macro from the build, so the tests find their inputs whatever
// folder they are started from.
const fs::path kExamples = fs::path(ORVELANT_SOURCE_DIR) / "examples";
// Screenshots and pages a person can look at after the run.
const fs::path kArtefacts = fs::path(ORVELANT_BINARY_DIR) / "report-artefacts";

// Fixes the time a report gives as its own, so that two runs can be compared byte for byte. The
// variable belongs to the process and is not put back afterwards, so a test that needs a certain
// time sets it before its first run.
void set_epoch(const char* value) {
#ifdef _WIN32
  _putenv_s("SOURCE_DATE_EPOCH", value);
#else
  // The last argument, 1, replaces a value already in the environment. With 0, a value set by the
  // caller's shell would win and the page's time would no longer be the test's.
  setenv("SOURCE_DATE_EPOCH", value, 1);
#endif
}

// Counts matches that do not overlap, because each search starts after the end of the last one:
// "aa" is found once in "aaa". The text looked for must not be empty, or the position would not
// advance and the loop would not end.
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// The run's page over the given operands, from the examples folder's files.
std::string report_of(const TempDir& dir, std::vector<std::string> args, const std::string& name = "page.html") {
  const fs::path page = dir.path() / name;
  // The shared options go in front of the caller's, so the caller's own options and operands keep
  // their order. The results go to a CSV file in the same folder, and only the page is read back.
  args.insert(args.begin(), {"-q", "-f", "csv", "-o", (dir.path() / "results.csv").string(), "--report",
                             page.string()});
  const auto r = run_batch_args(args);
  // Status 1 is let through as well as 0, since some callers name a file that does not exist and
  // still expect a page. The check is an EXPECT because an ASSERT cannot be used in a function
  // that returns a value.
  EXPECT_LE(r.status, 1) << r.err;
  return fs::exists(page) ? read_file(page) : std::string();
}

// The order matters to the callers, which address files by position: the Hill file is second, so
// its summary row has index 1, and the noncompetitive one is fourth, so its section is file-4.
std::vector<std::string> example_files() {
  std::vector<std::string> files;
  for (const char* f : {"competitive_model3.dat", "hill_model2.dat", "mixed_model6.dat", "noncompetitive_model4.dat",
                        "treated_enzyme_model1.dat", "uncompetitive_model5.dat"}) {
    files.push_back((kExamples / f).string());
  }
  return files;
}

// The page up to its record, which names the command line and the jobs.
std::string before_record(const std::string& page) { return page.substr(0, page.find("<section class=\"record\"")); }

// Every way the page could reach beyond itself.
void expect_self_contained(const std::string& page) {
  // The schemes are looked for with their colon anywhere in the page, so even a namespace address
  // in an inline figure would fail here. The forms with two slashes catch addresses that leave the
  // scheme out.
  for (const char* outside : {"http:", "https:", "file:", "src=", "@import", "=\"//", "url(//", "<link", "<iframe",
                              "<object", "<embed", "<img"}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
  // A link may only point into the page itself, so its target has to begin with "#". An empty
  // target fails too, because the first character of an empty string compares as "", not "#".
  const std::regex href("href=\"([^\"]*)\"");
  for (auto m = std::sregex_iterator(page.begin(), page.end(), href); m != std::sregex_iterator(); ++m) {
    EXPECT_EQ((*m)[1].str().substr(0, 1), "#") << (*m)[0].str();
  }
  // Figures use url() for clip paths and hatch fills, so it cannot be banned outright. As with
  // links, only a reference to an id in the same page passes.
  const std::regex url("url\\(([^)]*)\\)");
  for (auto m = std::sregex_iterator(page.begin(), page.end(), url); m != std::sregex_iterator(); ++m) {
    EXPECT_EQ((*m)[1].str().substr(0, 1), "#") << (*m)[0].str();
  }
  // No script runs: the one script element is a data block.
  EXPECT_EQ(count(page, "<script"), 1u);
  // The shorter text above also matches this longer one. With one match for each, the single
  // script element must be the JSON block.
  EXPECT_EQ(count(page, "<script type=\"application/json\""), 1u);
}

// Cuts out the JSON between the opening tag and the first closing one. The tag is 48 characters
// long, so with the tag at 100 and the end at 200 the text starts at 148 and is 52 long. A page
// without the block gives a null value, and text that is not JSON makes the parser throw, which
// fails the test.
nlohmann::json record_block(const std::string& page) {
  const std::string open = "<script type=\"application/json\" id=\"run-record\">";
  const std::size_t from = page.find(open);
  if (from == std::string::npos) return {};
  const std::size_t to = page.find("</script>", from);
  return nlohmann::json::parse(page.substr(from + open.size(), to - from - open.size()));
}

// The section of the file at position k (from 1).
std::string section_of_page(const std::string& page, std::size_t k) {
  // The quote after the number is part of the search, so file-1 does not match file-10. The
  // section ends at the first closing tag, which holds as long as sections are not nested. A
  // number not on the page gives an empty string.
  const std::size_t from = page.find("<section class=\"file\" id=\"file-" + std::to_string(k) + "\"");
  if (from == std::string::npos) return {};
  return page.substr(from, page.find("</section>", from) - from);
}

// An XML declaration has no place inside an HTML body, and the HTML parser needs no namespace to
// recognise svg. Ids are shared by the whole page, so each figure gets a prefix on both the id and
// the reference to it. Without that, the second figure's url(#top-panel) would resolve to the
// first figure's clip path.
TEST(HtmlReport, InlineFigureHasNoDeclarationNamespaceOrSharedIds) {
  const std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\">\n"
      "<title>t</title><clipPath id=\"top-panel\"/><g clip-path=\"url(#top-panel)\"/></svg>\n";
  EXPECT_EQ(inline_svg(svg, "f2-"),
            "<svg role=\"img\" width=\"8\">\n<title>t</title><clipPath id=\"f2-top-panel\"/>"
            "<g clip-path=\"url(#f2-top-panel)\"/></svg>\n");
}

TEST(HtmlReport, RecordBlockCannotEndItsScript) {
  // The first two cases show "<" written as a JSON escape, whether a closing tag, an opening tag
  // or a comment follows it. The third shows that ">" alone is left as it is, since it cannot end
  // the script element.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"{\"a\": \"</script><b>\"}", "{\"a\": \"\\u003c/script>\\u003cb>\"}"},
      {"{\"a\": \"<!--\"}", "{\"a\": \"\\u003c!--\"}"},
      {"{\"a\": \"x>y\"}", "{\"a\": \"x>y\"}"},
  };
  for (const auto& [json, block] : cases) {
    EXPECT_EQ(script_json(json), block);
    // The escape is part of JSON itself, so a reader of the block needs no extra decoding: the
    // escaped text parses to the same value as the plain one.
    EXPECT_EQ(nlohmann::json::parse(script_json(json)), nlohmann::json::parse(json)) << json;
  }
}

// Names that are markup, from a file name and from a folder: text on the
// page, and the record still names them exactly.
TEST(HtmlReport, HostileNamesAreShownAsText) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows file names cannot hold < or >";
#else
  TempDir dir;
  const std::string img = "<img src=x onerror=alert(1)>.dat";
  dir.write(img, model1_data());
  // A file name cannot hold a slash, so the closing tag is built from a path: a folder called "<"
  // with a file "script>.dat" in it. Joined, the two read as "</script>.dat".
  fs::create_directory(dir.path() / "<");
  dir.write("</script>.dat", model1_data());
  set_epoch("1714564800");
  const std::string page = report_of(dir, {(dir.path() / img).string(), (dir.path() / "</script>.dat").string()});
  // The search covers the whole page, the record included, so the name must be escaped in both
  // places: as an entity in the text and as a JSON escape in the record.
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_NE(page.find("&lt;img src=x onerror=alert(1)&gt;.dat"), std::string::npos);
  EXPECT_EQ(count(page, "</script>"), 1u);  // the record's own end
  EXPECT_NE(page.find("&lt;/script&gt;.dat"), std::string::npos);
  const nlohmann::json record = record_block(page);
  // The count is asserted before the entries are read, because indexing a const JSON array past
  // its end is undefined.
  ASSERT_EQ(record["inputs"].size(), 2u);
  EXPECT_EQ(record["inputs"][0]["name"], (dir.path() / img).string());
  EXPECT_EQ(record["inputs"][1]["name"], (dir.path() / "</script>.dat").string());
#endif
}

TEST(HtmlReport, SameBytesForTheSameTimeAndAnyJobs) {
  TempDir dir;
  set_epoch("1714564800");
  std::vector<std::string> operands = example_files();
  operands.insert(operands.begin(), "--compare");
  std::vector<std::string> one = operands, four = operands;
  // The jobs option goes in front of the operands, so the two runs differ in nothing but its
  // number.
  one.insert(one.begin(), {"-j", "1"});
  four.insert(four.begin(), {"-j", "4"});
  const std::string first = report_of(dir, one);
  ASSERT_FALSE(first.empty());
  // Both runs write to the same paths. The record holds the command line, so another page name
  // would change the bytes for a reason that has nothing to do with the fits.
  EXPECT_EQ(report_of(dir, one), first);
  // The record says how many jobs were asked for; nothing before it differs.
  const std::string parallel = report_of(dir, four);
  EXPECT_EQ(before_record(parallel), before_record(first));
  // Shows that the comparison above really had two different pages to work on: the number of jobs
  // reached the record.
  EXPECT_NE(parallel, first);
  EXPECT_EQ(record_block(parallel)["options"]["jobs"], 4);
  expect_self_contained(first);
}

TEST(HtmlReport, RefusedFileHasItsRowAndReason) {
  TempDir dir;
  set_epoch("1714564800");
  const std::string page = report_of(dir, {(kExamples / "hill_model2.dat").string(), "no-such-file.dat"});
  EXPECT_NE(page.find("<p class=\"counts\">2 files: 1 fitted, 1 refused, 0 with warnings.</p>"), std::string::npos);
  EXPECT_NE(page.find("<tr class=\"refused\"><td class=\"num\">2</td><th scope=\"row\"><a href=\"#file-2\">"
                      "no-such-file.dat</a></th><td colspan=\"4\">the file does not exist</td>"
                      "<td class=\"check\">refused</td></tr>"),
            std::string::npos);
  EXPECT_NE(page.find("<strong>Refused:</strong> the file does not exist"), std::string::npos);
  // The fitted file has the only figure; a refused file has a section with its reason but nothing
  // drawn.
  EXPECT_EQ(count(page, "<svg"), 1u);
}

// A table's groups: a row each, named by their values, and the table's notes.
TEST(HtmlReport, TableGroupsAreNamedByTheirValues) {
  TempDir dir;
  std::string csv = "compound,S,v\n";
  for (const char* c : {"A", "<b>"}) {
    for (double s : {0.5, 1.0, 2.0, 4.0, 8.0}) {
      // A saturating curve with its half point at 2 and a ceiling of 10 for A or 20 for the other
      // compound. For A at S = 2 it gives 10 * 2 / 4 = 5, and the sine factor raises that to about
      // 5.045. The small wobble keeps the points from lying exactly on the curve, so the fit has
      // residuals.
      const double v = (c[0] == 'A' ? 10.0 : 20.0) * s / (2.0 + s);
      csv += std::string(c) + "," + std::to_string(s) + "," + std::to_string(v * (1 + 0.01 * std::sin(s))) + "\n";
    }
  }
  csv += "A,16,NA\n";
  dir.write("screen.csv", csv);
  set_epoch("1714564800");
  const std::string table = (dir.path() / "screen.csv").string();
  const std::string page = report_of(dir, {"--model", "1", "--by", "compound", table});
  EXPECT_NE(page.find("<a href=\"#file-1\">" + table + " [compound=A]</a>"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"#file-2\">" + table + " [compound=&lt;b&gt;]</a>"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_NE(section_of_page(page, 1).find("<li>1 row left out for a missing value (line 12)"), std::string::npos);
}

// The shipped plate with two faults put in by hand: A3's readings fall by
// 0.001 a read (a sample with a negative rate, flagged "negative"), and B1 is
// left out of the map (read but not mapped). The map names 68 wells.
void write_faulty_plate(const TempDir& dir, const std::string& reads_name = "plate1.csv") {
  std::istringstream reads(read_file(kExamples / "plate" / "reads.csv"));
  std::string line, out;
  std::size_t column = 0;
  for (std::size_t n = 0; std::getline(reads, line); ++n) {
    // Takes off the carriage return of a Windows line ending; otherwise it would stay in the last
    // cell and a header name there would not match.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> cells;
    std::stringstream cs(line);
    for (std::string c; std::getline(cs, c, ',');) cells.push_back(c);
    if (n == 0) {
      // The header fixes the column to change for the rows that follow. If the name were not
      // there, the search would give the number of cells, and the bound test below would leave
      // rows of that length unchanged.
      column = static_cast<std::size_t>(std::find(cells.begin(), cells.end(), "A3") - cells.begin());
    } else if (column < cells.size()) {
      char v[16];
      // The first data row has n = 1 and gets 1.0000, the next 0.9990, and so on down. Four
      // decimals are enough to keep each step of 0.001 exact in the text.
      std::snprintf(v, sizeof v, "%.4f", 1.0 - 0.001 * static_cast<double>(n - 1));
      cells[column] = v;
    }
    for (std::size_t k = 0; k < cells.size(); ++k) out += (k ? "," : "") + cells[k];
    out += "\n";
  }
  dir.write(reads_name, out);
  std::istringstream map(read_file(kExamples / "plate" / "map.csv"));
  std::string kept;
  while (std::getline(map, line)) {
    // The comma is part of the comparison, so B10, B11 and B12 stay in the map.
    if (line.rfind("B1,", 0) != 0) kept += line + "\n";
  }
  dir.write("map.csv", kept);
}

std::string plate_section(const std::string& page) {
  const std::size_t from = page.find("<section class=\"plates\"");
  if (from == std::string::npos) return {};
  return page.substr(from, page.find("</section>", from) - from);
}

// The colon and space after the well's name keep A1 from matching A12. The text returned runs to
// the end of the group, so it holds the cell's title, its fill and, if there is one, its flag
// mark. A well not drawn gives an empty string.
std::string cell_titled(const std::string& plates, const std::string& well) {
  const std::size_t at = plates.find("<g class=\"well\"><title>" + well + ": ");
  if (at == std::string::npos) return {};
  return plates.substr(at, plates.find("</g>", at) - at);
}

// One heat map for the plate, a cell per well of the 8 x 12 plate, the
// flagged well marked and listed, the unmapped well hatched, the blanks
// lettered; the page still reaches nothing outside itself.
TEST(HtmlReport, PlateRunHasAHeatMapWithItsFlaggedWells) {
  TempDir dir;
  write_faulty_plate(dir);
  set_epoch("1714564800");
  const std::string page = report_of(dir, {"--model", "1", "--reads", (dir.path() / "plate1.csv").string(), "--map",
                                           (dir.path() / "map.csv").string()});
  expect_self_contained(page);
  const std::string plates = plate_section(page);
  ASSERT_FALSE(plates.empty());
  EXPECT_EQ(count(plates, "<svg role=\"img\" class=\"heat-map\""), 1u);
  // The drawing covers the full 8 x 12 grid, 96 cells, although the map names fewer wells; the
  // rest are drawn as having no well.
  EXPECT_EQ(count(plates, "<g class=\"well\">"), 96u);
  EXPECT_NE(plates.find("<title id=\"plate-1-title\">Rates of plate plate1, 96 wells</title>"), std::string::npos);
  for (const char* label : {">A</text>", ">H</text>", ">1</text>", ">12</text>"}) {
    EXPECT_NE(plates.find(label), std::string::npos) << label;
  }
  const std::string a3 = cell_titled(plates, "A3");
  EXPECT_NE(a3.find("flags negative</title>"), std::string::npos) << a3;
  EXPECT_NE(a3.find("class=\"flag\""), std::string::npos) << a3;
  // The key's sample and A3 carry the mark; no other well does.
  EXPECT_EQ(count(plates, "class=\"flag\""), 2u);
  EXPECT_NE(plates.find("<tr><th scope=\"row\">A3</th><td>negative</td>"), std::string::npos);
  // Only the flagged well has a row in the list. The unmapped B1 is shown by its hatching and
  // title alone.
  EXPECT_EQ(count(plates, "<tr><th scope=\"row\">"), 1u);
  const std::string b1 = cell_titled(plates, "B1");
  EXPECT_NE(b1.find("B1: read but not in the map</title>"), std::string::npos) << b1;
  EXPECT_NE(b1.find("url(#plate-1-hatch)"), std::string::npos) << b1;
  // The map's blanks are the last column of rows A to H.
  for (const char* well : {"A12", "D12", "H12"}) {
    EXPECT_NE(cell_titled(plates, well).find(": blank, rate "), std::string::npos) << well;
  }
  EXPECT_NE(cell_titled(plates, "G1").find("G1: no well</title>"), std::string::npos);
  // The page before it is the summary; the groups' sections come after it.
  EXPECT_LT(page.find("<section class=\"summary\""), page.find("<section class=\"plates\""));
  EXPECT_LT(page.find("<section class=\"plates\""), page.find("<section class=\"file\""));
}

// Two plates, a heat map each in the order read, and the same bytes for any -j.
TEST(HtmlReport, PlatesHaveAMapEachAndTheSameBytesForAnyJobs) {
  TempDir dir;
  write_faulty_plate(dir, "first.csv");
  // The second plate has the same readings under another file name. The plates' names come from
  // the files, so the two maps can be told apart by their titles.
  fs::copy_file(dir.path() / "first.csv", dir.path() / "second.csv");
  set_epoch("1714564800");
  std::vector<std::string> pages;
  for (const char* jobs : {"1", "4"}) {
    pages.push_back(report_of(dir, {"-j", jobs, "--model", "1", "--reads", (dir.path() / "first.csv").string(),
                                    "--reads", (dir.path() / "second.csv").string(), "--map",
                                    (dir.path() / "map.csv").string()}));
  }
  const std::string plates = plate_section(pages[0]);
  EXPECT_EQ(count(plates, "class=\"heat-map\""), 2u);
  EXPECT_LT(plates.find("Rates of plate first,"), plates.find("Rates of plate second,"));
  // The second plate's hatch pattern has its own number in its id, so the cells of one map do not
  // refer to the pattern of the other.
  EXPECT_NE(plates.find("id=\"plate-2-hatch\""), std::string::npos);
  EXPECT_EQ(count(plates, "<g class=\"well\">"), 192u);
  EXPECT_EQ(before_record(pages[0]), before_record(pages[1]));
}

// A 384-well plate drawn whole from a few wells; its name and flags as text.
TEST(HtmlReport, HeatMapOfA384WellPlateEscapesItsName) {
  PlateRates plate;
  plate.plate = "<script>";
  plate.size = PlateSize::Wells384;
  // A position is a row counted from 0 and a column counted from 1: {15, 24} is P24, {0, 1} is A1
  // and {1, 2} is B2.
  PlateWell p24{{15, 24}, {}, false, {}};
  p24.rate.rate = 2.0;
  p24.rate.flags.set(RateFlag::Lag);
  p24.rate.flags.set(RateFlag::Noisy);
  PlateWell a1{{0, 1}, {}, false, {}};
  a1.rate.rate = 1.0;
  PlateWell b2{{1, 2}, {}, false, {}};
  // A rate that is not a number stands for a well without one. It is shown as "no rate" and must
  // stay out of the colour scale, whose ends are checked below as 1 and 2.
  b2.rate.rate = NAN;
  plate.wells = {a1, b2, p24};
  // C3 is not among the plate's wells, so the text of its cell can only come from this warning.
  plate.warnings.push_back({PlateWarning::Kind::MappedNotRead, plate.plate, {2, 3}});
  const std::string map = plate_heat_map(plate, 0);
  // 16 rows of 24 columns are drawn, although only three wells were given.
  EXPECT_EQ(count(map, "<g class=\"well\">"), 384u);
  EXPECT_EQ(map.find("<script"), std::string::npos);
  EXPECT_NE(map.find("Rates of plate &lt;script&gt;, 384 wells"), std::string::npos);
  EXPECT_NE(map.find(">P</text>"), std::string::npos);
  EXPECT_NE(map.find(">24</text>"), std::string::npos);
  EXPECT_NE(map.find("<title>P24: rate 2; flags lag, noisy</title>"), std::string::npos);
  EXPECT_NE(map.find("<title>B2: no rate</title>"), std::string::npos);
  EXPECT_NE(map.find("<title>C3: in the map but not read</title>"), std::string::npos);
  EXPECT_NE(map.find("<tr><th scope=\"row\">P24</th><td>lag, noisy</td>"), std::string::npos);
  // The scale's ends: viridis' first and last colours at the smallest and largest rate.
  EXPECT_NE(map.find("<title>A1: rate 1</title><rect x=\"30\" y=\"24\" width=\"18\" height=\"18\" fill=\"#440154\""),
            std::string::npos);
  // The fill and the mark's path are matched as one string, so the scale's last colour is found on
  // a rectangle that carries the flag, as P24's does.
  EXPECT_NE(map.find("fill=\"#fde725\" stroke=\"#8c8c8c\"/><path class=\"flag\""), std::string::npos);
}

// --- In a real browser ---------------------------------------------------

#ifndef _WIN32
const char* const kChromium = "/usr/bin/chromium";

bool have_chromium() { return fs::exists(kChromium); }

// Chromium's output for the page; each run on a fresh profile, stopped
// after two minutes.
bool chromium(const std::string& what, const std::string& url, const fs::path& stdout_file, const TempDir& scratch) {
  // The counter is kept between calls, so two pages opened in one test do not share a profile
  // folder or what the browser stored there.
  static int run = 0;
  const fs::path profile = scratch.path() / ("profile-" + std::to_string(run++));
  // The browser is asked to stop after 120 seconds and killed 10 seconds later if it is still
  // there. Paths stand in single quotes for the shell, so they may hold spaces but not a single
  // quote.
  std::string command = "timeout -k 10 120 " + std::string(kChromium) +
                        " --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
                        " --disable-component-update --disable-sync --user-data-dir='" +
                        profile.string() + "'";
  // Its sandbox refuses to run as root.
  if (geteuid() == 0) command += " --no-sandbox";
  // The action goes in without quotes because it may be several options; a caller that puts a path
  // in it quotes the path itself. Error output is kept in the scratch folder, where a failed check
  // reads it for its message.
  command += " " + what + " '" + url + "' >'" + stdout_file.string() + "' 2>'" + scratch.path().string() +
             "/chromium.err'";
  // Only a zero status counts as success. A run stopped by the time limit ends with another
  // status, so it is a failure too.
  return std::system(command.c_str()) == 0;
}

std::string file_url(const fs::path& p) { return "file://" + fs::absolute(p).string(); }

std::pair<unsigned, unsigned> png_size(const std::string& png) {
  auto be32 = [&](std::size_t at) {
    unsigned v = 0;
    // PNG stores numbers with the highest byte first: 00 00 05 00 gives 5 * 256 = 1280. The cast
    // to unsigned char keeps bytes of 128 and above from being widened as negative numbers.
    for (std::size_t k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(png[at + k]);
    return v;
  };
  // The signature takes 8 bytes, the first chunk's length and type 8 more, then come the width at
  // 16 and the height at 20, so 24 bytes must be there before they are read. Anything shorter or
  // not a PNG gives a size of 0 by 0.
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
  return {be32(16), be32(20)};
}

// The rows of the summary's body, as the browser built them.
std::vector<std::string> summary_rows(const std::string& dom) {
  const std::size_t from = dom.find("<table class=\"summary\">");
  const std::size_t to = dom.find("</table>", from);
  const std::string table = dom.substr(from, to - from);
  std::vector<std::string> rows;
  // A row must start with a numbered cell, which leaves out the table's header. The class is
  // optional because only warned and refused rows need one. The dot does not match a line break,
  // so a row has to stand on one line, and the match stops at its first closing tag.
  const std::regex row("<tr( class=\"[a-z]+\")?><td class=\"num\">[0-9]+</td>.*?</tr>");
  for (auto m = std::sregex_iterator(table.begin(), table.end(), row); m != std::sregex_iterator(); ++m) {
    rows.push_back((*m)[0].str());
  }
  return rows;
}

std::string section(const std::string& dom, std::size_t k) { return section_of_page(dom, k); }

// Each test gets its own object and so its own scratch folder for profiles, pages and browser
// output. The artefact folder is shared and outlives the run, so files in it may be left from an
// earlier one and are replaced.
class HtmlReportInBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test's body from running, so the bodies can take the browser
    // for granted.
    if (!have_chromium()) GTEST_SKIP() << "chromium not found (Debian chromium): the report is not rendered";
    fs::create_directories(kArtefacts);
    set_epoch("1714564800");
  }

  // Returns the document as the browser writes it out after parsing. Markup it had to repair or
  // move shows up here, which a search in the page's source would miss.
  std::string dom_of(const fs::path& page) {
    const fs::path out = scratch_.path() / "dom.html";
    EXPECT_TRUE(chromium("--dump-dom", file_url(page), out, scratch_)) << read_file(scratch_.path() / "chromium.err");
    return fs::exists(out) ? read_file(out) : std::string();
  }

  void screenshot(const std::string& url, const fs::path& png) {
    const fs::path out = scratch_.path() / "shot.txt";
    // An earlier run may have left a picture of the same name; without this removal it would pass
    // the checks below even if the browser wrote nothing.
    fs::remove(png);
    EXPECT_TRUE(chromium("--screenshot='" + png.string() + "' --window-size=1280,2000", url, out, scratch_))
        << read_file(scratch_.path() / "chromium.err");
    // The assertion leaves only this helper, not the test that called it; it keeps a missing
    // picture from being read for its size.
    ASSERT_TRUE(fs::exists(png)) << png;
    EXPECT_EQ(png_size(read_file(png)), (std::pair<unsigned, unsigned>{1280, 2000}));
  }

  TempDir scratch_;
};

TEST_F(HtmlReportInBrowser, ComparisonRunShowsEveryFileItsFigureAndWarnings) {
  std::vector<std::string> args = example_files();
  // A fit whose Km ends at its lower bound, for a warning.
  const std::string at_bound = (fs::path(ORVELANT_SOURCE_DIR) / "tests/batch/fixtures/km_at_lower_bound_model1.dat").string();
  args.push_back(at_bound);
  args.push_back("no-such-file.dat");
  // With this option at the front, the file with index k from 0 is args[k + 1], and its section on
  // the page is k + 1 as well.
  args.insert(args.begin(), "--compare");
  const fs::path page = kArtefacts / "compare.html";
  const std::string html = report_of(scratch_, args);
  fs::copy_file(scratch_.path() / "page.html", page, fs::copy_options::overwrite_existing);
  expect_self_contained(html);
  const std::string dom = dom_of(page);
  ASSERT_FALSE(dom.empty());
  expect_self_contained(dom);

  const std::vector<std::string> rows = summary_rows(dom);
  // Six examples, the fit at its bound and the missing file make eight rows. The missing file has
  // a section but no figure, hence seven figures below.
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(count(dom, "<section class=\"file\""), 8u);
  EXPECT_EQ(count(dom, "<figure>"), 7u);
  EXPECT_EQ(count(dom, "<svg"), 7u);
  for (std::size_t k = 0; k < 7; ++k) {
    const std::string s = section(dom, k + 1);
    const fs::path name = args[k + 1];
    SCOPED_TRACE(name.filename().string());
    EXPECT_NE(rows[k].find("<a href=\"#file-" + std::to_string(k + 1) + "\">" + name.string() + "</a>"),
              std::string::npos);
    EXPECT_EQ(count(s, "<svg"), 1u);
    EXPECT_EQ(count(s, "<title>"), 1u);
    EXPECT_NE(s.find("<table class=\"comparison\">"), std::string::npos);
    EXPECT_NE(s.find("<caption>Extra-sum-of-squares F tests"), std::string::npos);
    // Counts the list items from the warnings heading to the end of the section, so the warnings
    // must be its last list. A section without the heading makes substr throw, which fails the
    // test.
    const std::size_t warnings = count(s.substr(s.find("<h3>Warnings</h3>")), "<li>");
    // The summary must agree with the section it links to: no items read "none", one "1 warning",
    // two "2 warnings".
    const std::string check = warnings == 0 ? "none" : std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings");
    EXPECT_NE(rows[k].find("<td class=\"check\">" + check + "</td>"), std::string::npos) << rows[k];
    EXPECT_EQ(rows[k].find("class=\"warned\"") != std::string::npos, warnings > 0) << rows[k];
  }
  EXPECT_NE(section(dom, 7).find("<li>P1 is at its lower bound</li>"), std::string::npos);
  EXPECT_NE(rows[6].find("<td class=\"check\">1 warning</td>"), std::string::npos);
  EXPECT_NE(rows[7].find("class=\"refused\""), std::string::npos);
  EXPECT_NE(section(dom, 8).find("the file does not exist"), std::string::npos);

  screenshot(file_url(page), kArtefacts / "summary.png");
  // Headless Chromium draws a page opened at a fragment before it has
  // scrolled there; a copy that shows the section alone is drawn whole.
  std::string alone = html;
  // Placed just before the end of the style sheet, the rule comes after the page's own ones. It
  // hides the header and the sections other than the fourth.
  alone.insert(alone.find("</style>"), "main > section:not(#file-4), header { display: none; }\n");
  const fs::path section_page = kArtefacts / "compare-section.html";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the browser opens it.
  std::ofstream(section_page, std::ios::binary) << alone;
  screenshot(file_url(section_page) + "#file-4", kArtefacts / "section.png");
}

TEST_F(HtmlReportInBrowser, ProfileRunShowsBothKindsOfLimits) {
  std::vector<std::string> args = example_files();
  args.insert(args.begin(), "--profile");
  const fs::path page = kArtefacts / "profile.html";
  report_of(scratch_, args);
  // The copy throws if the run left no page, so the browser is not started on a file from an
  // earlier run.
  fs::copy_file(scratch_.path() / "page.html", page, fs::copy_options::overwrite_existing);
  const std::string dom = dom_of(page);
  ASSERT_EQ(summary_rows(dom).size(), 6u);
  for (std::size_t k = 1; k <= 6; ++k) {
    const std::string s = section(dom, k);
    EXPECT_NE(s.find(", profile with t = "), std::string::npos) << k;
    EXPECT_NE(s.find("<th scope=\"col\">Profile lower</th>"), std::string::npos) << k;
  }
  // A profile limit of the summary is marked as one.
  EXPECT_NE(summary_rows(dom)[1].find("] profile</li>"), std::string::npos);
}

TEST_F(HtmlReportInBrowser, HostileNameIsTextInTheDocument) {
  const std::string img = "<img src=x onerror=alert(1)>.dat";
  scratch_.write(img, model1_data());
  const fs::path page = scratch_.path() / "page.html";
  report_of(scratch_, {(scratch_.path() / img).string()});
  const std::string dom = dom_of(page);
  ASSERT_FALSE(dom.empty());
  // The browser writes text back with "<" as an entity, so a plain "<img" here would mean it had
  // built a real element from the name.
  EXPECT_EQ(dom.find("<img"), std::string::npos);
  EXPECT_NE(dom.find("&lt;img src=x onerror=alert(1)&gt;.dat</a>"), std::string::npos);
}

// A weighted global fit with its candidates: the shared parameter, each data
// set's local one, the test of sharing and the weighting, with the values of
// R's nls(weights = 1/v^2) (tests/batch/global/reference.R, mm_shared_y2).
TEST_F(HtmlReportInBrowser, GlobalWeightedFitShowsSharedLocalsTheTestAndTheWeighting) {
  const fs::path sets = fs::path(ORVELANT_SOURCE_DIR) / "tests" / "batch" / "global";
  const fs::path page = kArtefacts / "global.html";
  report_of(scratch_, {"--compare", "--global", "--share", "Km", "--weight", "y2", (sets / "mm_1.dat").string(),
                       (sets / "mm_2.dat").string(), (sets / "mm_3.dat").string()});
  fs::copy_file(scratch_.path() / "page.html", page, fs::copy_options::overwrite_existing);
  const std::string dom = dom_of(page);
  ASSERT_FALSE(dom.empty());
  expect_self_contained(dom);
  const std::vector<std::string> rows = summary_rows(dom);
  // The three data sets are fitted together, so they share one summary row, one section and one
  // figure.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NE(rows[0].find("P1 (Km) = 1.968 ["), std::string::npos) << rows[0];
  EXPECT_NE(rows[0].find("P2 (Vmax): one per data set"), std::string::npos) << rows[0];
  const std::string s = section(dom, 1);
  EXPECT_NE(s.find("Weighting: <strong>1/y^2</strong>"), std::string::npos);
  EXPECT_EQ(count(s, "<svg"), 1u);
  for (const char* name : {"mm_1.dat", "mm_2.dat", "mm_3.dat"}) EXPECT_NE(s.find(std::string(name) + "</text>"), std::string::npos) << name;

  const std::string shared = s.substr(s.find("<table class=\"shared\">"));
  EXPECT_NE(shared.find("<th scope=\"row\">P1 (Km)</th><td>shared</td><td class=\"num\">1.968</td>"), std::string::npos);
  const std::string local = s.substr(s.find("<table class=\"local\">"));
  // The text is cut at the table's end, so rows of later tables that name the same parameter are
  // not counted: three data sets, three rows.
  EXPECT_EQ(count(local.substr(0, local.find("</table>")), "<td>P2 (Vmax)</td>"), 3u);
  for (const char* vmax : {"49.16", "59.56", "70.91"}) {
    EXPECT_NE(local.find("<td>P2 (Vmax)</td><td class=\"num\">" + std::string(vmax) + "</td>"), std::string::npos) << vmax;
  }
  EXPECT_NE(s.find("<th scope=\"row\">Weighted sum of squared residuals</th><td class=\"num\">0.0141</td>"),
            std::string::npos);
  EXPECT_NE(s.find("<th scope=\"row\">AICc</th><td class=\"num\">-117.7</td>"), std::string::npos);
  EXPECT_NE(s.find("Test of sharing: <strong>the data sets share P1"), std::string::npos);
  EXPECT_NE(s.find("<table class=\"sharing\">"), std::string::npos);
  EXPECT_NE(s.find("<table class=\"comparison\">"), std::string::npos);
  screenshot(file_url(page), kArtefacts / "global.png");
}

TEST_F(HtmlReportInBrowser, PlateRunHoldsTheHeatMapInTheDocument) {
  write_faulty_plate(scratch_);
  const fs::path page = kArtefacts / "plate.html";
  report_of(scratch_, {"--model", "1", "--reads", (scratch_.path() / "plate1.csv").string(), "--map",
                       (scratch_.path() / "map.csv").string()});
  fs::copy_file(scratch_.path() / "page.html", page, fs::copy_options::overwrite_existing);
  const std::string dom = dom_of(page);
  ASSERT_FALSE(dom.empty());
  expect_self_contained(dom);
  const std::string plates = plate_section(dom);
  EXPECT_EQ(count(plates, "class=\"heat-map\""), 1u);
  // The same count as in the page's source shows that the browser kept the cells as separate
  // groups when it parsed the inline figure.
  EXPECT_EQ(count(plates, "<g class=\"well\">"), 96u);
  EXPECT_NE(plates.find("<th scope=\"row\">A3</th><td>negative</td>"), std::string::npos);
  screenshot(file_url(page) + "#plates", kArtefacts / "plate.png");
}
#endif

}  // namespace
}  // namespace orvelant::batch
