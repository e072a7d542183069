// Runs for job runners: operands from a list (--files-from, -0), the parts
// of a run (--shard) and their merge (--no-header, JSON Lines), and the
// bounded window of the ordered pool.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <new>
#include <nlohmann/json.hpp>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "batch/batch_support.hpp"
#include "batch/ordered_pool.hpp"
#include "support/test_support.hpp"

namespace orvelant::batch {
namespace {

namespace fs = std::filesystem;
using orvelant::testing::BatchRunResult;
using orvelant::testing::generated_data_file;
using orvelant::testing::run_batch_args;
using orvelant::testing::TempDir;

// Eleven fitted files of models 1 and 2 and two refused ones, in one folder.
class SmallFolder {
 public:
  SmallFolder() {
    const std::vector<double> s{0.25, 0.5, 1, 2, 4, 8, 16};
    for (int f = 0; f < 11; ++f) {
      const int model = f % 2 + 1;
      const std::vector<double> p = model == 1 ? std::vector<double>{5, 0.8} : std::vector<double>{4, 1.5, 2};
      char name[32];
      std::snprintf(name, sizeof name, "f%02d.dat", f);
      dir_.write(name, generated_data_file(model, p, s, {}, 0.02, static_cast<unsigned>(f)));
    }
    dir_.write("r1_empty.dat", "");
    dir_.write("r2_text.dat", "1\n0.5 4\n0.01 0.1\n10 100\nabc 2\n1 3\n2 3\n");
  }
  std::string path() const { return dir_.path().string(); }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
};

BatchRunResult run_part(const SmallFolder& folder, const std::string& format, int k, int n, bool header) {
  std::vector<std::string> args{"-q", "-j", "3", "-f", format, "--shard", std::to_string(k) + "/" + std::to_string(n)};
  if (!header) args.push_back("--no-header");
  args.push_back(folder.path());
  return run_batch_args(args);
}

// The merge the README documents: CSV parts after the first without their
// header, JSON arrays joined element by element, text and JSON Lines as
// they are.
TEST(BatchShards, ThePartsMergedAreTheWholeRunByteForByte) {
  const SmallFolder folder;
  for (const std::string format : {"csv", "jsonl", "text", "json"}) {
    const BatchRunResult whole = run_batch_args({"-q", "-f", format, folder.path()});
    ASSERT_EQ(whole.status, 1) << whole.err;
    for (int n : {1, 2, 3, 5, 13, 40}) {
      SCOPED_TRACE(format + " in " + std::to_string(n) + " parts");
      std::string out, err;
      nlohmann::ordered_json merged = nlohmann::ordered_json::array();
      for (int k = 1; k <= n; ++k) {
        const BatchRunResult part = run_part(folder, format, k, n, format != "csv" || k == 1);
        EXPECT_LE(part.status, 1);
        err += part.err;
        if (format == "json") {
          for (auto& item : nlohmann::ordered_json::parse(part.out)) merged.push_back(item);
        } else {
          out += part.out;
        }
      }
      if (format == "json") {
        EXPECT_EQ(merged, nlohmann::ordered_json::parse(whole.out));
      } else {
        EXPECT_EQ(out, whole.out);
      }
      EXPECT_EQ(err, whole.err);
    }
  }
}

TEST(BatchShards, JsonLinesAreTheJsonArraysObjectsOneALine) {
  const SmallFolder folder;
  const BatchRunResult lines = run_batch_args({"-q", "-f", "jsonl", folder.path()});
  const auto array = nlohmann::ordered_json::parse(run_batch_args({"-q", "-f", "json", folder.path()}).out);
  std::vector<nlohmann::ordered_json> got;
  std::size_t from = 0;
  for (std::size_t end = lines.out.find('\n'); end != std::string::npos; end = lines.out.find('\n', from)) {
    got.push_back(nlohmann::ordered_json::parse(lines.out.substr(from, end - from)));
    from = end + 1;
  }
  EXPECT_EQ(from, lines.out.size());  // the last line ends too
  ASSERT_EQ(got.size(), 13u);
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], array[i]);
}

TEST(BatchCsv, NoHeaderLeavesOutTheFirstLineOnly) {
  const SmallFolder folder;
  const std::string whole = run_batch_args({"-q", "-f", "csv", folder.path()}).out;
  const std::string bare = run_batch_args({"-q", "-f", "csv", "--no-header", folder.path()}).out;
  const std::size_t header_end = whole.find("\r\n") + 2;
  EXPECT_EQ(whole.substr(0, 5), "file,");
  EXPECT_EQ(bare, whole.substr(header_end));
  const std::string compared = run_batch_args({"-q", "-f", "csv", "--compare", folder.path()}).out;
  const std::string compared_bare = run_batch_args({"-q", "-f", "csv", "--compare", "--no-header", folder.path()}).out;
  EXPECT_EQ(compared_bare, compared.substr(compared.find("\r\n") + 2));
}

// Names with blanks, a line feed, a leading dash and a CR before the line end.
TEST(BatchFilesFrom, ListedNamesAreTheOperandsInTheirOrder) {
  const SmallFolder folder;
  const fs::path dir = folder.dir().path();
  const std::string data = folder.dir().read("f00.dat");
  const std::vector<std::string> odd{"two  blanks.dat", "line\nfeed.dat", "-dash.dat", " lead.dat"};
  for (const std::string& n : odd) folder.dir().write(n, data);
  std::vector<std::string> paths;
  for (const std::string& n : odd) paths.push_back((dir / n).string());
  paths.push_back((dir / "f03.dat").string());
  paths.push_back((dir / "missing.dat").string());

  std::vector<std::string> direct{"-q", "-f", "csv", "--"};
  direct.insert(direct.end(), paths.begin(), paths.end());
  const BatchRunResult expected = run_batch_args(direct);
  ASSERT_EQ(expected.status, 1);

  std::string nul_list;
  for (const std::string& p : paths) nul_list += p + '\0';
  folder.dir().write("list0.txt", nul_list);
  const std::string list0 = (dir / "list0.txt").string();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-q", "-f", "csv", "-0", "--files-from", list0},
        std::vector<std::string>{"-q", "-f", "csv", "--null", "--files-from", "-"}}) {
    const BatchRunResult r = run_batch_args(args, nul_list);
    EXPECT_EQ(r.status, expected.status);
    EXPECT_EQ(r.out, expected.out);
    EXPECT_EQ(r.err, expected.err);
  }

  // One a line: the name with a line feed cannot be given; empty lines and a
  // CR before a line end are no part of a name.
  std::string lines = "\n";
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i != 1) lines += paths[i] + (i % 2 ? "\r\n" : "\n");
  }
  std::vector<std::string> without_feed{"-q", "-f", "csv", "--", paths[0]};
  without_feed.insert(without_feed.end(), paths.begin() + 2, paths.end());
  const BatchRunResult by_line = run_batch_args({"-q", "-f", "csv", "--files-from", "-"}, lines);
  EXPECT_EQ(by_line.out, run_batch_args(without_feed).out);

  // Operands on the line come first, then the listed ones; a folder listed is its files.
  folder.dir().write("list.txt", folder.path() + "\n");
  const BatchRunResult both =
      run_batch_args({"-q", "-f", "csv", "--no-header", "--files-from", (dir / "list.txt").string(), paths[4]});
  const BatchRunResult both_direct = run_batch_args({"-q", "-f", "csv", "--no-header", paths[4], folder.path()});
  EXPECT_EQ(both.out, both_direct.out);
}

// A list long enough that its folders are looked up on several threads
// gives the same run as its names typed one by one: folders (one named like
// a data file) expand where they stand, missing names are refused where
// they stand.
TEST(BatchFilesFrom, ALongListKeepsItsFoldersAndMissingNamesInPlace) {
  const SmallFolder folder;
  const fs::path dir = folder.dir().path();
  fs::create_directory(dir / "sub.dat");
  fs::create_directory(dir / "more");
  folder.dir().write("sub.dat/inner.dat", folder.dir().read("f01.dat"));
  folder.dir().write("more/inner2.dat", folder.dir().read("f02.dat"));
  std::vector<std::string> paths;
  for (int i = 0; i < 3000; ++i) {
    if (i == 700) paths.push_back((dir / "sub.dat").string());
    if (i == 1900) paths.push_back((dir / "nowhere.dat").string());
    if (i == 2500) paths.push_back((dir / "more").string());
    char name[32];
    std::snprintf(name, sizeof name, "f%02d.dat", i % 11);
    paths.push_back((dir / name).string());
  }
  std::string lines;
  for (const std::string& p : paths) lines += p + "\n";
  folder.dir().write("long.txt", lines);
  std::vector<std::string> direct{"-q", "-j", "1", "-f", "csv", "--"};
  direct.insert(direct.end(), paths.begin(), paths.end());
  const BatchRunResult expected = run_batch_args(direct);
  ASSERT_EQ(expected.status, 1) << expected.err.substr(0, 500);
  ASSERT_NE(expected.out.find("inner.dat"), std::string::npos);
  ASSERT_NE(expected.out.find("inner2.dat"), std::string::npos);
  for (const char* jobs : {"1", "4", "15"}) {
    const BatchRunResult r =
        run_batch_args({"-q", "-j", jobs, "-f", "csv", "--files-from", (dir / "long.txt").string()});
    EXPECT_EQ(r.status, expected.status) << jobs;
    EXPECT_EQ(r.out, expected.out) << jobs;
    EXPECT_EQ(r.err, expected.err) << jobs;
  }
}

TEST(BatchFilesFrom, AListThatCannotBeReadAndStandardInputTwice) {
  TempDir dir;
  const std::string missing = (dir.path() / "none.txt").string();
  const BatchRunResult r = run_batch_args({"--files-from", missing});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "orvelant-batch: the file list " + missing + " cannot be opened\nRun with --help for more information.\n");
  const BatchRunResult folder = run_batch_args({"--files-from", dir.path().string()});
  EXPECT_EQ(folder.status, 2);
  EXPECT_NE(folder.err.find("is a folder"), std::string::npos) << folder.err;
  // The list takes standard input: "-" as an operand finds it read.
  const BatchRunResult twice = run_batch_args({"-q", "-f", "csv", "--files-from", "-", "-"}, "");
  EXPECT_EQ(twice.status, 1);
  EXPECT_EQ(twice.err, "orvelant-batch: -: standard input was already read\n");
  // An empty list is no file at all, and a run with nothing to do.
  const BatchRunResult empty = run_batch_args({"-q", "-f", "csv", "--no-header", "--files-from", "-"}, "\n\n");
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "");
}

TEST(BatchFilesFrom, ANameLongerThanAnyPathRefusesTheListWithItsEntry) {
  const std::string refused = "orvelant-batch: the file list - cannot be read: entry ";
  const std::string tail = " is longer than 4096 bytes, longer than any file name\nRun with --help for more information.\n";
  struct Case {
    const char* what;
    std::string list;
    std::vector<std::string> flags;
    int entry;  // refused at; 0: read, its long name taken as an operand
  };
  const std::string at_most(4096, 'n'), past(4097, 'n');
  const Case cases[] = {
      {"a name of 4096 bytes", "a\n" + at_most + "\n", {}, 0},
      {"its CR counts before it is dropped", "a\r\n" + at_most + "\r\n", {}, 2},
      {"a name of 4097 bytes", "a\n\n" + past + "\n", {}, 3},
      {"the last name, without its line end", "a\n" + past, {}, 2},
      // /dev/zero as a list: NUL bytes and no line end.
      {"a megabyte of NUL bytes", std::string(1 << 20, '\0'), {}, 1},
      {"a long name between NUL bytes", std::string("a\0", 2) + past + std::string("\0", 1), {"-0"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args{"-q", "-f", "csv", "--no-header"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    args.insert(args.end(), {"--files-from", "-"});
    const BatchRunResult r = run_batch_args(args, c.list);
    if (c.entry > 0) {
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err, refused + std::to_string(c.entry) + tail);
    } else {
      EXPECT_EQ(r.status, 1);
      // Read whole and taken as an operand, which the system then refuses (a name that long).
      EXPECT_NE(r.err.find(": " + at_most + ": "), std::string::npos) << r.err.size();
    }
  }
}

TEST(BatchUsage, ShardNoHeaderAndNullNeedTheirForms) {
  const std::vector<std::vector<std::string>> bad{
      {"--shard", "0/3", "x.dat"},
      {"--shard", "4/3", "x.dat"},
      {"--shard", "1/0", "x.dat"},
      {"--shard", "a/b", "x.dat"},
      {"--shard", "1/2x", "x.dat"},
      {"--shard", "-1/2", "x.dat"},
      {"--shard", "3", "x.dat"},
      {"--shard", "/", "x.dat"},
      {"--no-header", "x.dat"},
      {"-f", "json", "--no-header", "x.dat"},
      {"-0", "x.dat"},
  };
  for (const auto& args : bad) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const BatchRunResult r = run_batch_args(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(std::regex_match(r.err, std::regex("orvelant-batch: .*\nRun with --help for more information\\.\n")))
        << r.err;
  }
}

// No item is begun more than a window ahead of the one taken, and every
// item is taken once, in order.
TEST(OrderedPool, TakesInOrderAndRunsAtMostAWindowAhead) {
  for (unsigned threads : {1u, 3u, 8u}) {
    const std::size_t n = 2000;
    std::atomic<std::size_t> taken{0};
    std::atomic<std::size_t> worst_lead{0};
    std::vector<std::size_t> order;
    run_ordered<std::size_t>(
        n, threads,
        [&](std::size_t i) {
          const std::size_t lead = i - taken.load();
          for (std::size_t w = worst_lead.load(); lead > w && !worst_lead.compare_exchange_weak(w, lead);) {
          }
          return i * 3;
        },
        [&](std::size_t i, std::size_t item) {
          order.push_back(item / 3);
          EXPECT_EQ(item, i * 3);
          taken = i + 1;
          return true;
        });
    ASSERT_EQ(order.size(), n);
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(order[i], i);
    EXPECT_LT(worst_lead.load(), kItemsAheadPerThread * threads + 1) << threads << " threads";
  }
  // A take that says stop ends the run: nothing after it is taken.
  std::size_t last = 0;
  run_ordered<int>(
      100, 4, [](std::size_t) { return 0; },
      [&](std::size_t i, int) {
        last = i;
        return i < 10;
      });
  EXPECT_EQ(last, 10u);
}

struct NoteLog final : PoolNotes {
  std::vector<std::size_t> alone;
  void fewer_threads(unsigned, unsigned) override {}
  void alone_from(std::size_t item) override { alone.push_back(item); }
};

// An item whose making threw, or that ran short of memory beside the other
// threads, is made again after them, on the calling thread, as is every
// later one short of memory too; a run on one thread takes a short item as
// it is. Every item is taken once, in order.
TEST(OrderedPool, MakesAnItemShortOfMemoryAgainAloneAndAllAfterItThatNeedIt) {
  struct Case {
    unsigned threads;
    std::size_t fails;               // making this item throws, the first time
    std::size_t short_from;          // items from here are short of memory beside others
    std::vector<std::size_t> alone;  // the notes expected
  };
  const std::size_t n = 60;
  for (const Case& c : std::vector<Case>{{4, 25, n, {25}}, {4, n, 30, {30}}, {1, 7, n, {}}, {1, n, 30, {}}}) {
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex m;
    std::vector<int> makes(n, 0);
    bool after_stop_on_caller = true;
    NoteLog notes;
    std::vector<std::size_t> order;
    run_ordered<std::pair<std::size_t, bool>>(
        n, c.threads,
        [&](std::size_t i) {
          bool again;
          bool alone;
          {
            std::lock_guard lock(m);
            again = ++makes[i] > 1;
            alone = !notes.alone.empty();
            // The note comes once the other threads have ended.
            if (!notes.alone.empty() && std::this_thread::get_id() != caller) after_stop_on_caller = false;
          }
          if (i == c.fails && !again) throw std::bad_alloc();
          // Made alone, an item has the memory it needs.
          return std::pair{i, i >= c.short_from && !alone};
        },
        [&](std::size_t i, std::pair<std::size_t, bool> item) {
          EXPECT_EQ(item.first, i);
          if (c.threads > 1) {
            EXPECT_FALSE(item.second) << i;
          }
          order.push_back(i);
          return true;
        },
        [] {}, [](const std::pair<std::size_t, bool>& item) { return item.second; }, notes);
    ASSERT_EQ(order.size(), n) << c.threads;
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(order[i], i);
    EXPECT_EQ(notes.alone, c.alone) << c.threads;
    if (c.fails < n) {
      EXPECT_EQ(makes[c.fails], 2);
    }
    EXPECT_TRUE(after_stop_on_caller);
    for (std::size_t i = 0; i < std::min(c.fails, c.short_from); ++i) EXPECT_EQ(makes[i], 1) << i;
  }
}

// What take throws leaves the pool on the calling thread, after every
// thread has ended, and nothing after it is taken.
TEST(OrderedPool, WhatTakeThrowsIsThrownOnTheCallingThread) {
  std::size_t last = 0;
  EXPECT_THROW(run_ordered<int>(
                   200, 4, [](std::size_t) { return 0; },
                   [&](std::size_t i, int) {
                     last = i;
                     if (i == 50) throw std::runtime_error("no room");
                   }),
               std::runtime_error);
  EXPECT_EQ(last, 50u);
}

}  // namespace
}  // namespace orvelant::batch
