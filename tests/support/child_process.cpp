/*
 * Starts child processes for the tests and collects how they ended; under Windows each runner
 * returns nullopt instead. run_child connects three pipes, forks, and lets the child set up its
 * descriptors, limits, folder and user before execv, while the parent supplies input, drains the
 * output and only then reaps the child. run_as_user forks without execv and reports through the
 * exit status alone, and unprivileged_user uses it to probe whether the other user can reach the
 * programs. Exit codes 123 to 127 mark the setup step that failed in the child.
 */
#include "support/child_process.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace orvelant::testing {

std::filesystem::path dialogue_program() { return ORVELANT_DIALOGUE_PROGRAM; }
std::filesystem::path batch_program() { return ORVELANT_BATCH_PROGRAM; }

#ifdef _WIN32

std::optional<ChildResult> run_child(const std::filesystem::path&, const std::vector<std::string>&,
                                     const ChildOptions&) {
  return std::nullopt;
}
std::optional<int> run_as_user(int, const std::function<int()>&) { return std::nullopt; }
std::optional<int> unprivileged_user() { return std::nullopt; }

#else

namespace {

// The order matters: once setuid has given up root, the process may no longer change its groups. A
// user id without a passwd entry is used as its own group id. The chain stops at the first
// failure, so true means all three changes took effect.
bool become(int uid) {
  const passwd* pw = ::getpwuid(static_cast<uid_t>(uid));
  const gid_t gid = pw ? pw->pw_gid : static_cast<gid_t>(uid);
  return ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(static_cast<uid_t>(uid)) == 0;
}

// Reads both pipes to their ends, whichever has something.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  // Both pipes are watched together, because reading one to its end first could hang while the
  // child blocks on the other, full one.
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = (out_fd >= 0) + (err_fd >= 0);
  if (out_fd < 0) fds[0].fd = -1;
  char buf[65536];
  while (open > 0) {
    // A failed poll, such as one interrupted by a signal, is simply tried again.
    if (::poll(fds, 2, -1) < 0) continue;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      const ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[k]->append(buf, static_cast<std::size_t>(n));
      } else {
        ::close(fds[k].fd);
        // poll skips negative descriptors, so a finished pipe no longer wakes the loop. End of
        // file and a read error both lead here.
        fds[k].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

std::optional<ChildResult> run_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                                     const ChildOptions& options) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (::pipe(in_pipe) != 0 || ::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) return std::nullopt;
  std::vector<std::string> argv_text{program.string()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers refer into argv_text, which must stay unchanged until execv; the closing null
  // pointer marks the end of the list.
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  // Small input goes into the pipe before the child exists: a child that
  // ends at once (its output refused) would otherwise close the pipe before
  // the write, and the write's SIGPIPE would end the test itself.
  constexpr std::size_t kPipeHolds = 60000;
  // Larger input, say 100000 bytes, has to wait for the fork: with no reader yet, a write beyond
  // the pipe's capacity would block for good.
  const bool written_first = options.input.size() <= kPipeHolds;
  if (written_first && !options.input.empty()) {
    const auto ignored = ::write(in_pipe[1], options.input.data(), options.input.size());
    (void)ignored;
  }
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    ::dup2(in_pipe[0], 0);
    ::dup2(err_pipe[1], 2);
    // close_stdout wins if a file is given as well.
    if (options.close_stdout) {
      ::close(1);
    } else if (options.stdout_file) {
      // Opened before the change of folder and user, so a relative path counts from the test's own
      // folder and the file is created with the test's rights. _exit skips the exit handlers and
      // buffered output copied from the parent.
      const int fd = ::open(options.stdout_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) ::_exit(127);
      ::dup2(fd, 1);
      ::close(fd);
    } else {
      ::dup2(out_pipe[1], 1);
    }
    // If the child kept its copy of the input pipe's write end, its standard input would never
    // reach end of file.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) ::close(fd);
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGXFSZ, SIG_DFL);
    // Set while the child still has the test's user id, since raising a hard limit needs
    // privilege.
    for (const auto& [resource, value] : options.limits) {
      const rlimit lim{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
      if (::setrlimit(resource, &lim) != 0) ::_exit(126);
    }
    // execv comes after this, so a relative program path is resolved from the new folder.
    if (!options.dir.empty() && ::chdir(options.dir.c_str()) != 0) ::_exit(125);
    if (options.user && !become(*options.user)) ::_exit(124);
    ::execv(argv[0], argv.data());
    ::_exit(123);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (!written_first) {
    const auto ignored = ::write(in_pipe[1], options.input.data(), options.input.size());
    (void)ignored;
  }
  ::close(in_pipe[1]);
  if (options.while_running) options.while_running(pid);
  ChildResult r;
  // The parent's write ends are closed by now, without which this would never see end of file. It
  // must precede waitpid, as a child blocked on a full pipe would not exit. With standard output
  // closed or sent to a file, r.out stays empty.
  drain(out_pipe[0], err_pipe[0], r.out, r.err);
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) {
  }
  if (WIFEXITED(wstatus)) {
    r.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    r.signal = WTERMSIG(wstatus);
  }
  return r;
}

std::optional<int> run_as_user(int uid, const std::function<int()>& body) {
  if (::geteuid() != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  // The body works on a copy of the test's memory, so its changes are lost to the parent. Only the
  // low eight bits of its result come back: 256 would read as 0.
  if (pid == 0) ::_exit(become(uid) ? body() : 124);
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) {
  }
  // A death by signal is reported as in a shell, for example 137 for signal 9.
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

std::optional<int> unprivileged_user() {
  if (::geteuid() != 0) return std::nullopt;
  const passwd* pw = ::getpwnam("nobody");
  if (!pw || pw->pw_uid == 0) return std::nullopt;
  const int uid = static_cast<int>(pw->pw_uid);
  // A build inside a folder only root may enter (a scratch clone, a home of
  // mode 0700) leaves nobody unable to start the programs or read the
  // examples: there the tests as that user cannot run at all.
  static const bool reachable = [uid] {
    const std::string batch = batch_program().string(), dialogue = dialogue_program().string();
    const std::string examples = (std::filesystem::path(ORVELANT_SOURCE_DIR) / "examples").string();
    // access judges by the real user id, which setuid called by root changes too, so the answers
    // are those for the other user. The result is static, so the probe runs once per process.
    const std::optional<int> status = run_as_user(uid, [&] {
      const bool ok = ::access(batch.c_str(), X_OK) == 0 && ::access(dialogue.c_str(), X_OK) == 0 &&
                      ::access(examples.c_str(), R_OK | X_OK) == 0;
      return ok ? 0 : 1;
    });
    // A failed fork or change of user counts as unreachable too.
    return status && *status == 0;
  }();
  if (!reachable) return std::nullopt;
  return uid;
}

#endif

}  // namespace orvelant::testing
