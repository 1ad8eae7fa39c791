// The built program as a child process, its standard input and output on
// pipes, for tests that talk to it list by list or hand it a whole script.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/screen_rows.hpp"
#include "support/transcript.hpp"

namespace primi::testing {

// Where the program's standard output goes, and how it meets a pipe without
// a reader.
struct ProgramSetup {
  enum class Screen { kPipe, kDevFull, kClosed };
  Screen screen = Screen::kPipe;
  bool ignoreBrokenPipe = false;       // SIGPIPE ignored; otherwise its default action
  bool keepErrors = false;             // the standard error kept for errors()
  std::vector<std::string> arguments;  // argv[1..], none by default
};

class ProgramProcess {
 public:
  // Starts the program at `path`; started() tells whether it runs.
  explicit ProgramProcess(const char* path, ProgramSetup setup = ProgramSetup());
  ~ProgramProcess();  // a program still running is killed
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Writes all of `bytes` to the program's input; false when it is closed.
  bool send(std::string_view bytes);

  // Reads the screen until `text` has come, wherever it lands in a read: the
  // program may write on behind it at once (through a pipe the echo of a
  // reply follows its prompt). Gives what came since the last read up to the
  // end of `text`, and keeps what came after it for the next readUntil or
  // finish; nothing when the program closed its output or kept silent for
  // `limit`.
  std::optional<std::string> readUntil(std::string_view text, std::chrono::seconds limit);

  // The peak resident size so far of the program's own memory in kB: VmHWM of
  // /proc/<pid>/status less the pages mapped from files (the program's code,
  // read in as it is first run, and the libraries), which stay resident once
  // read. -1 when it cannot be read.
  long peakKilobytes() const;

  // Closes the input, reads the rest of the screen into `rest` (with what
  // readUntil kept) and waits for the end, for at most `limit` in all. Gives the exit status; -1
  // when the program ended by a signal or was killed at the limit.
  int finish(std::string& rest, std::chrono::seconds limit);

  // Closes the reading end of the screen, as `head` does once it has read
  // enough.
  void closeScreen();

  // Waits for the end, for at most `limit`, without reading the screen.
  // Gives the wait status; nothing when the program is still running.
  std::optional<int> waitForStatus(std::chrono::seconds limit);

  // What the program wrote on its standard error (ProgramSetup::keepErrors),
  // read once it has ended.
  std::string errors();

 private:
  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  int errorsFromChild_ = -1;
  // Read from the screen after the text that readUntil waited for.
  std::string unread_;
};

struct ProgramRun {
  std::string screen;
  int status = -1;  // the exit status; -1 when it ended by a signal or was killed
};

// Runs PRIMI_BINARY with `script` as its whole standard input and gives its
// screen; a run past `limit` is killed and fails the current test.
ProgramRun runProgram(const std::string& script,
                      std::chrono::seconds limit = std::chrono::seconds(120));

// Runs `script` as runProgram does and expects the screen of `expected`, time
// lines masked, and exit status 0.
void expectRun(const std::string& script, const Transcript& expected);

}  // namespace primi::testing
