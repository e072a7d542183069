#pragma once
// The real programs, or a piece of a test, run in a child process: as
// another user, under resource limits, with standard output on a file of
// the test's choosing, with a signal sent mid-run. POSIX only: on Windows
// the functions report that they cannot run and the tests skip.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvelant::testing {

// Built with the address sanitizer, which reserves more address space than
// a child's small limit allows.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

// The programs the build made, by path.
std::filesystem::path dialogue_program();
std::filesystem::path batch_program();

struct ChildOptions {
  std::filesystem::path dir;                 // working folder; empty: the test's own
  std::string input;                         // standard input
  std::optional<std::string> stdout_file;    // standard output to this file instead of a pipe
  bool close_stdout = false;                 // standard output closed
  std::optional<int> user;                   // run as this user id (and its group), when root
  std::vector<std::pair<int, long>> limits;  // setrlimit(resource, value) for soft and hard
  // Called once the child runs, with its process id; the child's output is
  // read after it returns.
  std::function<void(int pid)> while_running;
};

struct ChildResult {
  int status = -1;  // exit status, -1 when ended by a signal
  int signal = 0;   // the signal that ended it
  std::string out;
  std::string err;
};

// Runs the program with its arguments; nullopt where children cannot be run.
std::optional<ChildResult> run_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                                     const ChildOptions& options);

// Runs body in a child as the given user; its return value is the child's
// exit status. nullopt where that cannot be done (not root, no fork).
std::optional<int> run_as_user(int uid, const std::function<int()>& body);

// The user id of "nobody", when the system has one and we may become it.
std::optional<int> unprivileged_user();

}  // namespace orvelant::testing
