#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "batch/batch_run.hpp"
#include "batch/result_text.hpp"
#include "batch/whole_file.hpp"
#include "io/platform.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

int main(int argc, char** argv) {
  orvelant::platform::hold_closed_standard_descriptors();
#ifdef _WIN32
  // The same bytes on every system: no CRLF translation of results or data.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
  const bool tty = _isatty(_fileno(stderr)) != 0;
#else
  const bool tty = isatty(STDERR_FILENO) != 0;
#endif
#ifdef SIGXFSZ
  // Past a file size limit a write then fails with its reason, which the run
  // reports, and the temporary file goes, instead of the signal ending the
  // program without a word.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  orvelant::batch::remove_temporary_files_on_signals();
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  int status = orvelant::batch::kAllFitted;
  try {
    status = orvelant::batch::batch_main(args, {std::cin, std::cout, std::cerr, tty});
  } catch (const std::bad_alloc&) {
    // Outside the files' own work, which refuses a file that takes too much.
    std::cerr << orvelant::batch::kProgramName << ": out of memory\n";
    return orvelant::batch::kCannotGoOn;
  } catch (const std::exception& e) {
    std::cerr << orvelant::batch::kProgramName << ": " << orvelant::escaped_text(e.what()) << "\n";
    return orvelant::batch::kCannotGoOn;
  }
  // The last of the results, and the closing of standard output, can fail
  // too; a run that reported its own write failure has said so already.
  errno = 0;
  std::cout.flush();
  const bool written = static_cast<bool>(std::cout);
  const int write_err = errno;
  errno = 0;
  const bool closed = std::fclose(stdout) == 0;
  const int err = written ? errno : write_err;
  if ((written && closed) || (!written && status == orvelant::batch::kUsageError)) return status;
  std::cerr << orvelant::batch::kProgramName << ": standard output could not be written: "
            << (err ? std::generic_category().message(err) : std::string("the system refused it")) << "\n";
  return orvelant::batch::kUsageError;
}
