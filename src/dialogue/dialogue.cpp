#include "dialogue/dialogue.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <optional>
#include <string>

#include "list/list_state.hpp"
#include "platform/limits.hpp"
#include "search/driver.hpp"
#include "small/small_search.hpp"

namespace primi {

namespace {

constexpr int kExitNormal = 0;

// The first text is 86 characters long: it fills the first row, and its last
// six characters open the second row, which the second text continues.
constexpr std::string_view kBannerFirst =
    "calcolo di numeri PRIMI di qualsiasi grandezza (aventi sino a un massimo di 250 cifre)";
constexpr std::string_view kBannerSecond =
    " a partire da un numero INIZIALE N scelto a piacere maggiore di 2";

constexpr std::string_view kStartPrompt = "introduci il numero iniziale N : ";
constexpr std::string_view kStartTooSmall = "il numero inziale N deve essere maggiore di 1";
constexpr std::string_view kDigitCountLabel = "cifre di N:";
constexpr std::string_view kTooManyDigits = "le cifre di N devono essere < 250";
constexpr std::string_view kNotWrittenInFull =
    "N deve essere scritto per esteso con le sole cifre da 0 a 9";
constexpr std::string_view kCountPrompt = "quanti PRIMI a partire da N vuoi? ";
constexpr std::string_view kCountTooSmall = "devi introdurre un valore maggiore di zero";
constexpr std::string_view kLineForTwo = " 1 )   2  \x8A PRIMO ";
constexpr std::string_view kAnotherList =
    "se vuoi  un altro elenco  scrivi S e quindi premi il tasto Invio";
constexpr std::string_view kHowToQuit = "se vuoi uscire devi premere solo il tasto Invio";
constexpr std::string_view kAnswerPrompt = " ";
constexpr std::string_view kListInterrupted = "elenco interrotto";

// Up and Down at the start prompt recall start numbers only, at the count
// prompt counts only; the closing question keeps no history.
constexpr int kStartHistory = 0;
constexpr int kCountHistory = 1;
static_assert(kCountHistory < kHistoryCount);

// The smallest start value from which the small-number search's first
// candidate (the start itself when odd, the odd number below it when even) is
// at least 3.
constexpr double kMinSmallSearchStart = 3;

void printLine(Console& console, std::string_view text) {
  console.printText(text, ItemEnd::kEndLine);
}

bool isDecimalDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether a start text, as adjustStartText will leave it, can be searched:
// a short one must be a whole number the small-number search steps exactly,
// a long one must be decimal digits for the limbs of the large-number search.
bool isWrittenInFull(std::string_view startText) {
  const std::string adjusted = adjustStartText(startText);
  if (adjusted.size() > static_cast<std::size_t>(kSmallDigitLimit)) {
    return isDecimalDigits(adjusted);
  }
  const double value = textValue(adjusted);
  return value >= kMinSmallSearchStart && value < kExactWholeLimit && value == std::floor(value);
}

// The start prompt and its checks; gives false at the end of input.
bool readStartText(Console& console, ListState& list) {
  for (;;) {
    std::optional<std::string> reply = console.inputText(kStartPrompt, false, kStartHistory);
    if (!reply) return false;
    list.startText = std::move(*reply);
    // "5" is searched as "4", which the rewrite of the last digit turns back into "5".
    if (list.startText == "5") list.startText = "4";
    list.startValue = textValue(list.startText);
    if (list.startValue < kMinStartValue) {
      printLine(console, kStartTooSmall);
      continue;
    }
    list.digitCount = static_cast<double>(list.startText.size());
    console.printText(kDigitCountLabel, ItemEnd::kStay);
    console.printNumber(list.digitCount, ItemEnd::kEndLine);
    printLine(console, "");
    if (list.digitCount > kMaxStartDigits) {
      printLine(console, kTooManyDigits);
      continue;
    }
    if (!isWrittenInFull(list.startText)) {
      printLine(console, kNotWrittenInFull);
      continue;
    }
    return true;
  }
}

// The count prompt and its check; gives false at the end of input.
bool readPrimesWanted(Console& console, ListState& list) {
  for (;;) {
    std::optional<double> reply = console.inputNumber(kCountPrompt, false, kCountHistory);
    if (!reply) return false;
    list.primesWanted = *reply;
    if (list.primesWanted >= 1) return true;
    printLine(console, kCountTooSmall);
  }
}

// The large-number search, built when a list first needs it, which a run of
// small lists never does, and the generator of its witnesses, which carries
// on from list to list for the whole run.
class LargeSearchAtFirstUse {
 public:
  explicit LargeSearchAtFirstUse(const CpuFeatures& cpu) { options_.cpu = cpu; }
  LargeNumberSearch& get() {
    if (!search_) search_.emplace(options_);
    return *search_;
  }
  ListEnd run(Console& console, ListState& list) { return get().run(console, list, random_); }

 private:
  SearchOptions options_;
  std::optional<LargeNumberSearch> search_;
  RandomSource random_;
};

// The end of a large list, after "elenco interrotto" when it was stopped.
void endLargeList(Console& console, LargeNumberSearch& search, ListState& list, ListEnd end) {
  if (end == ListEnd::kInterrupted) printLine(console, kListInterrupted);
  closeLargeList(console, search, list);
}

// One list, from the count accepted to the time line. From its start on,
// Ctrl-C at a terminal stops it before its next row instead of ending the
// program; the list then closes as any list does, after "elenco interrotto".
void runList(Console& console, SmallNumberSearch& small, LargeSearchAtFirstUse& large,
             ListState& list) {
  console.beginList();
  list.primesFound = 0;
  printLine(console, "");
  // The fixed line answers the text "2" alone; "02" starts the list at 3.
  if (list.startText == "2") {
    printLine(console, kLineForTwo);
    list.primesFound = 1;
  }
  list.listStartTime = console.clockSeconds();
  list.startText = adjustStartText(list.startText);
  list.startValue = textValue(list.startText);
  if (list.startText.size() > static_cast<std::size_t>(kSmallDigitLimit)) {
    // The large-number search takes a text without leading zeros; what is
    // left of a text that had them may be short enough for the small-number
    // search, which works on the value, the same either way.
    list.startText.erase(0, list.startText.find_first_not_of('0'));
  }
  if (list.startText.size() > static_cast<std::size_t>(kSmallDigitLimit)) {
    const ListEnd end = large.run(console, list);
    endLargeList(console, large.get(), list, end);
    return;
  }
  const SmallSearchEnd end = small.run(console, list);
  if (end == SmallSearchEnd::kExactRangeLeft) {
    // The list goes on in the large-number search; its time still counts
    // from the start of the list.
    const double listStartTime = list.listStartTime;
    const ListEnd largeEnd = large.run(console, list);
    list.listStartTime = listStartTime;
    endLargeList(console, large.get(), list, largeEnd);
  } else if (end == SmallSearchEnd::kInterrupted) {
    // As the small-number search closes a complete list.
    printLine(console, kListInterrupted);
    list.elapsedSeconds = elapsedSince(console, list.listStartTime);
    printLine(console, "");
    printTimeLine(console, list.elapsedSeconds);
  }
}

// The closing question; gives the answer, or nothing at the end of input.
std::optional<std::string> askForAnotherList(Console& console) {
  printLine(console, "");
  printLine(console, "");
  printLine(console, kAnotherList);
  printLine(console, kHowToQuit);
  return console.inputText(kAnswerPrompt, true);
}

}  // namespace

std::string adjustStartText(std::string_view startText) {
  assert(!startText.empty());
  const std::string_view head = startText.substr(0, startText.size() - 1);
  double lastDigit = textValue(startText.substr(startText.size() - 1));
  if (lastDigit == 4) {
    lastDigit = 5;
  } else {
    if (lastDigit == 2 * std::floor(lastDigit / 2)) lastDigit = lastDigit + 1;
    if (lastDigit == 5) lastDigit = 7;
  }
  std::string adjusted(head);
  adjusted += numberText(lastDigit).back();
  return adjusted;
}

void closeLargeList(Console& console, LargeNumberSearch& search, ListState& list) {
  printLine(console, "");
  list.primesFound = 0;
  search.clearWorkingArrays();
  list.elapsedSeconds = elapsedSince(console, list.listStartTime);
  printTimeLine(console, list.elapsedSeconds);
}

int runDialogue(Console& console, const CpuFeatures& cpu) {
  LargeSearchAtFirstUse large(cpu);
  SmallNumberSearch small(cpu);
  ListState list;

  console.clearScreen();
  console.printText(kBannerFirst, ItemEnd::kStay);
  printLine(console, kBannerSecond);
  printLine(console, "");

  for (;;) {
    if (!readStartText(console, list)) return kExitNormal;
    if (!readPrimesWanted(console, list)) return kExitNormal;
    runList(console, small, large, list);
    std::optional<std::string> answer = askForAnotherList(console);
    if (!answer) return kExitNormal;
    if (*answer != "s" && *answer != "S") return kExitNormal;
  }
}

}  // namespace primi
