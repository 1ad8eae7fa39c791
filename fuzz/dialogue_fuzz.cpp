// The whole dialogue on arbitrary standard input, in-process: the fuzz bytes
// are the input that the program's pipe reader takes line by line, the clock
// stands still, and the screen is kept.
//
// So that one input stays fast, the replies are capped on their way to the
// console: a count above 3 becomes 3, a start text of 21 to 250 characters
// keeps its first and last 10, a short start whose rewritten value passes
// 10^12 becomes 999999999999, and the sixth closing question meets the end of
// input. Replies reach the console as echoed, so the screen holds the
// program's own rows alone.
//
// Properties: runDialogue gives 0; it ends at the end of input or after an
// answer other than "s" or "S", never reads past the end of input, and never
// ends while replies are left unless the last one declined another list.
// Every row on the screen is one of the dialogue's rows; result rows count up
// by one from 1 (from 2 after the fixed row for 2) and list consecutive primes
// (GMP decides).
#include <gmp.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "dialogue/dialogue.hpp"
#include "harness.hpp"
#include "list/list_state.hpp"
#include "platform/limits.hpp"
#include "terminal/terminal.hpp"

namespace primi::fuzz {
namespace {

constexpr double kMaxWanted = 3;
constexpr std::size_t kLongStartKept = 10;
constexpr int kMaxLists = 5;
constexpr double kMaxSmallStart = 1e12;

constexpr std::string_view kStartPrompt = "introduci il numero iniziale N : ";
constexpr std::string_view kCountPrompt = "quanti PRIMI a partire da N vuoi? ";
constexpr std::string_view kAnswerPrompt = " ? ";

// The standard input as a file of the fuzz bytes.
class InputFile {
 public:
  InputFile(const std::uint8_t* data, std::size_t size) : fd_(memfd_create("stdin", 0)) {
    FUZZ_CHECK(fd_ >= 0);
    FUZZ_CHECK(write(fd_, data, size) == static_cast<ssize_t>(size));
    FUZZ_CHECK(lseek(fd_, 0, SEEK_SET) == 0);
  }
  ~InputFile() { close(fd_); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The row the cursor is on, as the prompt left it.
std::string_view currentRow(const std::string& screen) {
  const std::size_t newline = screen.rfind('\n');
  return newline == std::string::npos ? std::string_view(screen)
                                      : std::string_view(screen).substr(newline + 1);
}

// The pipe reader's lines, capped as described above and checked as the
// readers promise them.
class CappedInput : public LineInput {
 public:
  CappedInput(int fd, const KeptScreen& screen) : pipe_(fd), screen_(screen) {}

  std::optional<InputLine> readLine(std::string_view row, int history) override {
    FUZZ_CHECK(!ended_);
    const std::string_view prompt = currentRow(screen_.text);
    FUZZ_CHECK(prompt == row);
    // Start numbers and counts each in a history of their own, the answers in none.
    FUZZ_CHECK((prompt == kAnswerPrompt) == (history == kNoHistory));
    int& kept = prompt == kStartPrompt ? startHistory_ : countHistory_;
    if (history != kNoHistory && kept == kNoHistory) kept = history;
    FUZZ_CHECK(history == kNoHistory || history == kept);
    FUZZ_CHECK(startHistory_ == kNoHistory || startHistory_ != countHistory_);
    if (prompt == kAnswerPrompt && ++questions_ > kMaxLists) return end();
    std::optional<InputLine> line = pipe_.readLine(row, history);
    if (!line) return end();
    FUZZ_CHECK(!line->echoed && line->text.size() <= static_cast<std::size_t>(kMaxLineLength));
    for (char c : line->text) FUZZ_CHECK(c != '\n' && c != '\r');
    std::string& text = line->text;
    if (prompt == kCountPrompt) {
      const double wanted = textValue(text);
      if (std::isfinite(wanted) && wanted > kMaxWanted) text = "3";
    } else if (prompt == kStartPrompt) {
      if (text.size() > 2 * kLongStartKept && text.size() <= kMaxStartDigits) {
        text = text.substr(0, kLongStartKept) + text.substr(text.size() - kLongStartKept);
      }
      if (!text.empty() && text.size() <= kSmallDigitLimit) {
        const double start = textValue(adjustStartText(text));
        if (std::isfinite(start) && start > kMaxSmallStart) text = "999999999999";
      }
    } else {
      FUZZ_CHECK(prompt == kAnswerPrompt);
    }
    lastAnswer_ = prompt == kAnswerPrompt ? std::optional<std::string>(text) : std::nullopt;
    line->echoed = true;
    return line;
  }

  bool ended() const { return ended_; }
  const std::optional<std::string>& lastAnswer() const { return lastAnswer_; }

 private:
  std::optional<InputLine> end() {
    ended_ = true;
    return std::nullopt;
  }

  PipeInput pipe_;
  const KeptScreen& screen_;
  bool ended_ = false;
  int questions_ = 0;
  int startHistory_ = kNoHistory;
  int countHistory_ = kNoHistory;
  std::optional<std::string> lastAnswer_;
};

// The rows of the list being shown, checked against GMP as they come.
class ResultRows {
 public:
  ResultRows() { mpz_inits(last_, next_, nullptr); }
  ~ResultRows() { mpz_clears(last_, next_, nullptr); }
  ResultRows(const ResultRows&) = delete;
  ResultRows& operator=(const ResultRows&) = delete;

  void startList() { count_ = 0; }
  void fixedRowForTwo() {
    FUZZ_CHECK(count_ == 0);
    count_ = 1;
    mpz_set_ui(last_, 2);
  }
  void result(long count, const std::string& prime) {
    FUZZ_CHECK(count == count_ + 1);
    FUZZ_CHECK(mpz_set_str(next_, prime.c_str(), 10) == 0);
    if (count_ == 0) {
      FUZZ_CHECK(mpz_probab_prime_p(next_, 30) > 0);
    } else {
      mpz_nextprime(last_, last_);
      FUZZ_CHECK(mpz_cmp(last_, next_) == 0);
    }
    mpz_set(last_, next_);
    count_ = count;
  }

 private:
  long count_ = 0;
  mpz_t last_;
  mpz_t next_;
};

void checkScreen(const std::string& screen) {
  static const std::string kBanner =
      "calcolo di numeri PRIMI di qualsiasi grandezza (aventi sino a un massimo di 250 \n"
      "cifre) a partire da un numero INIZIALE N scelto a piacere maggiore di 2\n\n";
  FUZZ_CHECK(screen.starts_with(kBanner));
  FUZZ_CHECK(screen.ends_with("\n"));
  static const std::vector<std::string> kFixedRows = {
      "",
      std::string(kStartPrompt),
      "il numero inziale N deve essere maggiore di 1",
      "le cifre di N devono essere < 250",
      "N deve essere scritto per esteso con le sole cifre da 0 a 9",
      std::string(kCountPrompt),
      "devi introdurre un valore maggiore di zero",
      "tempo di calcolo: 0 secondi",
      "se vuoi  un altro elenco  scrivi S e quindi premi il tasto Invio",
      "se vuoi uscire devi premere solo il tasto Invio",
      std::string(kAnswerPrompt),
      "Redo from start",
      "Overflow",
  };
  static const std::regex kDigitCount("cifre di N: ([1-9][0-9]*) ");
  static const std::regex kSmallResult(" ([1-9][0-9]*) \\)   ([1-9][0-9]*)  \x8A PRIMO");
  static const std::regex kLargeResult(" ([1-9][0-9]*) \\)  p = ([1-9][0-9]*) \x8A PRIMO");
  ResultRows results;
  std::size_t at = kBanner.size();
  std::string previous;
  while (at < screen.size()) {
    const std::size_t newline = screen.find('\n', at);
    const std::string row = screen.substr(at, newline - at);
    at = newline + 1;
    std::smatch m;
    if (row == kCountPrompt) results.startList();
    if (row == " 1 )   2  \x8A PRIMO ") {
      results.fixedRowForTwo();
    } else if (std::regex_match(row, m, kSmallResult) || std::regex_match(row, m, kLargeResult)) {
      results.result(std::stol(m[1].str()), m[2].str());
    } else if (std::regex_match(row, m, kDigitCount)) {
      const long digits = std::stol(m[1].str());
      FUZZ_CHECK(digits <= kMaxLineLength && previous == kStartPrompt);
    } else {
      bool known = false;
      for (const std::string& fixed : kFixedRows) known = known || row == fixed;
      if (!known) std::fprintf(stderr, "unknown row: \"%s\"\n", row.c_str());
      FUZZ_CHECK(known);
    }
    previous = row;
  }
}

}  // namespace
}  // namespace primi::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace primi::fuzz;
  InputFile file(data, size);
  KeptScreen screen;
  CappedInput input(file.fd(), screen);
  StoppedClock clock;
  primi::Console console(screen, input, clock);
  const int status = primi::runDialogue(console, primi::readCpuFeatures());
  FUZZ_CHECK(status == 0);
  FUZZ_CHECK(screen.clears == 1);
  // Ended by the input, or by an answer that declines another list: the last
  // line read answered the closing question, and reads as a reply that is not
  // "s" or "S".
  if (!input.ended()) {
    FUZZ_CHECK(input.lastAnswer().has_value());
    KeptScreen answerScreen;
    ReplyList answerLine({*input.lastAnswer()});
    primi::Console answerConsole(answerScreen, answerLine, clock);
    const std::optional<std::string> answer = answerConsole.inputText("", false);
    FUZZ_CHECK(answer && *answer != "s" && *answer != "S");
  }
  checkScreen(screen.text);
  return 0;
}
