// The run's record: SHA-256 digests that the system's tool agrees with, the
// time from SOURCE_DATE_EPOCH or the clock, and the options in effect.

#include "batch/run_manifest.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "batch/batch_support.hpp"
#include "batch/file_digest.hpp"
#include "record/version.hpp"
#include "support/test_support.hpp"

namespace orvelant::batch {
namespace {

namespace fs = std::filesystem;
using orvelant::testing::read_file;
using orvelant::testing::run_batch_args;
using orvelant::testing::TempDir;

// Checks the record a batch run leaves behind, from its parts up to the whole. Digests and
// timestamps are tested alone against fixed values; then complete runs go through run_batch_args,
// and the JSON they write is compared with the arguments, the files on disk and the sha256sum
// tool. The runs take their time from the process environment, so set_epoch has to come before the
// run it is meant for.
const fs::path kExamples = fs::path(ORVELANT_SOURCE_DIR) / "examples";

// The published test vectors of FIPS 180-2 and the empty message.
TEST(FileDigest, Sha256OfKnownMessages) {
  // Later checks reuse entries by position: cases[1] is the digest of abc.dat and cases[3] that of
  // million.dat, so a new vector belongs at the end.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& [message, digest] : cases) EXPECT_EQ(sha256_hex(message), digest) << message.size();
  TempDir dir;
  dir.write("abc.dat", "abc");
  const auto d = digest_file(dir.path() / "abc.dat");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->size, 3u);
  EXPECT_EQ(d->sha256, cases[1].second);
  EXPECT_FALSE(digest_file(dir.path() / "missing.dat"));
  // A file is digested in pieces: the million a's of the vector above, read
  // in many, give the same digest.
  dir.write("million.dat", std::string(1000000, 'a'));
  const auto m = digest_file(dir.path() / "million.dat");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->size, 1000000u);
  EXPECT_EQ(m->sha256, cases[3].second);
  EXPECT_FALSE(digest_file(dir.path()));  // a folder is no input
}

TEST(RunManifest, TimeFromSourceDateEpochOrTheClock) {
  // Worked by hand from the calendar: 2000 is a leap year.
  EXPECT_EQ(utc_text(0), "1970-01-01T00:00:00Z");
  // 951782400 s is 11016 days: 10957 for the thirty years to 2000 with their seven leap days, then
  // 31 for January and 28 into February, which lands on the 29th.
  EXPECT_EQ(utc_text(951782400), "2000-02-29T00:00:00Z");
  EXPECT_EQ(utc_text(951868800), "2000-03-01T00:00:00Z");
  EXPECT_EQ(utc_text(951868799), "2000-02-29T23:59:59Z");
  EXPECT_EQ(utc_text(1714564800), "2024-05-01T12:00:00Z");
  EXPECT_EQ(run_time("1700000000"), (std::pair<long long, bool>{1700000000, true}));
  // Text that is not wholly digits is refused outright, not read up to the bad character: 12x does
  // not become 12. The flag is then false and the time is the clock's, which is past 1700000000
  // (November 2023).
  for (const char* bad : {"", "12x", "-5", "1e9", " 1"}) {
    const auto [t, env] = run_time(bad);
    EXPECT_FALSE(env) << bad;
    EXPECT_GT(t, 1700000000) << bad;
  }
  EXPECT_FALSE(run_time(nullptr).second);
}

void set_epoch(const char* value) {
#ifdef _WIN32
  _putenv_s("SOURCE_DATE_EPOCH", value ? value : "");
#else
  if (value) {
    setenv("SOURCE_DATE_EPOCH", value, 1);
  } else {
    unsetenv("SOURCE_DATE_EPOCH");
  }
#endif
}

// sha256sum's digest of a file, empty when the tool is not there.
std::string sha256sum(const fs::path& file, const TempDir& dir) {
#ifdef _WIN32
  (void)file;
  (void)dir;
  return {};
#else
  const fs::path out = dir.path() / "sum.txt";
  const std::string command = "sha256sum '" + file.string() + "' >'" + out.string() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  // The tool prints 64 hexadecimal digits, 256 bits at four a digit, and then the file name, which
  // is cut off.
  return read_file(out).substr(0, 64);
#endif
}

TEST(RunManifest, RecordsEveryInputAndTheOptionsInEffect) {
  TempDir dir;
  const fs::path record = dir.path() / "run.json";
  set_epoch("1714564800");
  const std::vector<std::string> args{"-q", "--record", record.string(), "-f", "csv", kExamples.string(), "-"};
  const auto r = run_batch_args(args, "1\n1, 10\n0.01, 1\n100, 100\n1 4\n2 6.5\n4 8\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string first = read_file(record);
  const auto j = nlohmann::json::parse(first);
  EXPECT_EQ(j["program"], "orvelant-batch");
  EXPECT_EQ(j["version"], std::string(version::kFull));
  std::vector<std::string> command{"orvelant-batch"};
  command.insert(command.end(), args.begin(), args.end());
  EXPECT_EQ(j["command_line"].get<std::vector<std::string>>(), command);
  EXPECT_EQ(j["time"], "2024-05-01T12:00:00Z");
  EXPECT_EQ(j["time_source"], "SOURCE_DATE_EPOCH");
  // The folder as its eight files, then standard input.
  ASSERT_EQ(j["inputs"].size(), 9u);
  // One known file probes for the tool, so a missing sha256sum leaves out the digest comparisons
  // while the size checks still run.
  const bool have_tool = !sha256sum(kExamples / "hill_model2.dat", dir).empty();
  for (std::size_t k = 0; k < 8; ++k) {
    const auto& in = j["inputs"][k];
    const fs::path file = in["name"].get<std::string>();
    EXPECT_EQ(in["size"].get<std::uintmax_t>(), fs::file_size(file)) << file;
    if (have_tool) EXPECT_EQ(in["sha256"], sha256sum(file, dir)) << file;
  }
  EXPECT_EQ(j["inputs"][8]["name"], "-");
  // The text passed as standard input is 39 bytes: 25 in the four header lines and 14 in the three
  // rows.
  EXPECT_EQ(j["inputs"][8]["size"], 39);
  const auto& o = j["options"];
  EXPECT_EQ(o["format"], "csv");
  // The options from here on, except the record path, were not given on the command line: the
  // record holds defaults as well.
  EXPECT_EQ(o["jobs"], "cores");
  EXPECT_EQ(o["rivals"], 2);
  EXPECT_EQ(o["compare"], false);
  EXPECT_EQ(o["global"], false);
  EXPECT_EQ(o["weight"], "none");
  EXPECT_EQ(o["output"], nullptr);
  EXPECT_EQ(o["record"], record.string());

  // The same time gives the same record.
  ASSERT_EQ(run_batch_args(args, "1\n1, 10\n0.01, 1\n100, 100\n1 4\n2 6.5\n4 8\n").status, 0);
  EXPECT_EQ(read_file(record), first);

  set_epoch(nullptr);
  ASSERT_EQ(run_batch_args({"-q", "--record", record.string(), (kExamples / "hill_model2.dat").string()}).status, 0);
  EXPECT_EQ(nlohmann::json::parse(read_file(record))["time_source"], "clock");
  // The skip comes last, so that the checks which need no tool have already run.
  if (!have_tool) GTEST_SKIP() << "sha256sum not found: digests checked against the published vectors only";
}

TEST(RunManifest, ARecordThatCannotBeWrittenIsAnError) {
  TempDir dir;
  // The folders no/such do not exist in the fresh directory, so the file cannot be opened; the
  // input is a good example, which leaves the record as the cause of status 2.
  const auto r = run_batch_args({"-q", "--record", (dir.path() / "no" / "such" / "run.json").string(),
                                 (kExamples / "hill_model2.dat").string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("the record file"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace orvelant::batch
