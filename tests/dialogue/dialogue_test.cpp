#include "dialogue/dialogue.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "list/list_state.hpp"
#include "search/driver.hpp"
#include "support/fakes.hpp"
#include "support/transcript.hpp"

namespace primi {
namespace {

using testing::kBelowTwo;
using testing::kNotInFull;
using testing::ScriptedConsole;
using testing::Transcript;

struct DialogueRun {
  std::string screen;
  int status = -1;
  int clears = 0;
  int clockReads = 0;
  std::size_t replyReads = 0;
};

DialogueRun runScript(std::vector<std::string> replies, std::vector<double> readings = {0}) {
  ScriptedConsole scripted(std::move(replies), std::move(readings));
  DialogueRun run;
  run.status = runDialogue(scripted.console, readCpuFeatures());
  run.screen = scripted.screen.text;
  run.clears = scripted.screen.clears;
  run.clockReads = scripted.clock.reads;
  run.replyReads = scripted.input.rows.size();
  return run;
}

// The rows of a list of small primes counted from 1, after the accepted count.
Transcript& smallResults(Transcript& t, const std::vector<long long>& primes) {
  t.emptyRow();
  int count = 0;
  for (long long p : primes) t.smallResult(++count, p);
  return t;
}

TEST(DialogueTest, BannerFillsTheFirstRowAndContinuesOnTheSecond) {
  const DialogueRun run = runScript({});
  EXPECT_EQ(run.clears, 1);
  const std::string first = run.screen.substr(0, run.screen.find('\n'));
  EXPECT_EQ(first.size(), 80u);
  EXPECT_EQ(first.substr(first.size() - 16), " massimo di 250 ");
  const std::string second = run.screen.substr(first.size() + 1, 20);
  EXPECT_EQ(second, "cifre) a partire da ");
}

TEST(DialogueTest, SampleSessionThroughTheScript) {
  const DialogueRun run = runScript({"100", "3", "n"});
  const std::string expected =
      "calcolo di numeri PRIMI di qualsiasi grandezza (aventi sino a un massimo di 250 \n"
      "cifre) a partire da un numero INIZIALE N scelto a piacere maggiore di 2\n"
      "\n"
      "introduci il numero iniziale N : 100\n"
      "cifre di N: 3 \n"
      "\n"
      "quanti PRIMI a partire da N vuoi? 3\n"
      "\n"
      " 1 )   101  è PRIMO\n"
      " 2 )   103  è PRIMO\n"
      " 3 )   107  è PRIMO\n"
      "\n"
      "tempo di calcolo: 0 secondi\n"
      "\n"
      "\n"
      "se vuoi  un altro elenco  scrivi S e quindi premi il tasto Invio\n"
      "se vuoi uscire devi premere solo il tasto Invio\n"
      " ? n\n";
  EXPECT_EQ(run.screen, expected);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.clockReads, 2);  // at the start and at the end of the list
}

// One small list from a start text and a count, answered with "n".
struct ListCase {
  const char* start;
  const char* count;
  int digits;
  std::vector<std::string> resultRows;
};

void PrintTo(const ListCase& c, std::ostream* os) {
  *os << "start \"" << c.start << "\", count \"" << c.count << "\"";
}

class SmallListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(SmallListTest, ShowsTheseResultRows) {
  const ListCase& c = GetParam();
  Transcript expected;
  expected.banner().startPrompt(c.start).digitCount(c.digits).countPrompt(c.count).emptyRow();
  for (const std::string& r : c.resultRows) expected.row(r);
  expected.closing("0", "n");
  const DialogueRun run = runScript({c.start, c.count, "n"});
  EXPECT_EQ(run.screen, expected.text());
  EXPECT_EQ(run.status, 0);
}

const std::string k250 = std::string(247, '0') + "100";

// One table, handed over whole: a list of separate values is a type of its
// own per count, which the compiler builds case by case.
const ListCase kListCases[] = {
    // The text "2" has its fixed line; the search goes on from 3.
    ListCase{"2", "1", 1, {" 1 )   2  è PRIMO ", " 2 )   3  è PRIMO"}},
    ListCase{"2", "3", 1, {" 1 )   2  è PRIMO ", " 2 )   3  è PRIMO", " 3 )   5  è PRIMO"}},
    ListCase{"02", "1", 2, {" 1 )   3  è PRIMO"}},  // the fixed line is for the text alone
    ListCase{"3", "1", 1, {" 1 )   3  è PRIMO"}}, ListCase{"4", "1", 1, {" 1 )   5  è PRIMO"}},
    ListCase{"5", "2", 1, {" 1 )   5  è PRIMO", " 2 )   7  è PRIMO"}},
    ListCase{"9", "1", 1, {" 1 )   11  è PRIMO"}},
    ListCase{"14", "1", 2, {" 1 )   17  è PRIMO"}},  // 15 is tested and rejected
    ListCase{"25", "1", 2, {" 1 )   29  è PRIMO"}},  // 27 is rejected
    ListCase{"12a", "2", 3, {" 1 )   127  è PRIMO", " 2 )   131  è PRIMO"}},
    ListCase{"118", "1", 3, {" 1 )   127  è PRIMO"}},  // 119 = 7 * 17
    ListCase{
        "100", "2.5", 3, {" 1 )   101  è PRIMO", " 2 )   103  è PRIMO", " 3 )   107  è PRIMO"}},
    ListCase{"999999999999", "1", 12, {" 1 )   1000000000039  è PRIMO"}},
    // Exponent forms of whole numbers below 2^53 are searched: 1e7 from 9999999.
    ListCase{"1e7", "1", 3, {" 1 )   10000019  è PRIMO"}},
    ListCase{"2e0", "1", 3, {" 1 )   19  è PRIMO"}},  // rewritten to 2e1
    // Leading zeros of a long text are dropped; what is left is short.
    ListCase{"0000000000000101", "1", 16, {" 1 )   101  è PRIMO"}},
    ListCase{"0000000000000002", "1", 16, {" 1 )   3  è PRIMO"}},
    ListCase{k250.c_str(), "1", 250, {" 1 )   101  è PRIMO"}}};

INSTANTIATE_TEST_SUITE_P(Starts, SmallListTest, ::testing::ValuesIn(kListCases));

TEST(DialogueTest, TwelveDigitStartListsAThirteenDigitPrime) {
  Transcript expected;
  expected.banner().startPrompt("999999999999").digitCount(12).countPrompt("3");
  smallResults(expected, {1000000000039, 1000000000061, 1000000000063}).closing("0", "");
  EXPECT_EQ(runScript({"999999999999", "3", ""}).screen, expected.text());
}

// Start texts of more than 12 characters, searched in limbs.
TEST(DialogueTest, LongStartGoesToTheLargeSearch) {
  Transcript expected;
  expected.banner().startPrompt("1000000000000").digitCount(13).countPrompt("3").emptyRow();
  expected.largeResult(1, "1000000000039")
      .largeResult(2, "1000000000061")
      .largeResult(3, "1000000000063")
      .closing("0", "n");
  // The large search reads the clock again on entry, and its list is timed
  // from there: from 10, not from the dialogue's 5.
  const DialogueRun run = runScript({"1000000000000", "3", "n"}, {5, 10});
  EXPECT_EQ(run.screen, expected.text());
  EXPECT_EQ(run.status, 0);
}

TEST(DialogueTest, LongStartsAfterTheRewriteAndWithoutLeadingZeros) {
  // A letter at the end of a long text is rewritten to 1; leading zeros are
  // dropped, while the digit-count line counts every character typed.
  const std::string padded = std::string(40, '0') + "1000000000000";
  Transcript expected;
  expected.banner().startPrompt("123456789012a").digitCount(13).countPrompt("2").emptyRow();
  expected.largeResult(1, "1234567890133").largeResult(2, "1234567890137").closing("0", "s");
  expected.startPrompt(padded).digitCount(53).countPrompt("1").emptyRow();
  expected.largeResult(1, "1000000000039").closing("0", "s");
  // The count starts again at 1 in a small list after a large one.
  expected.startPrompt("100").digitCount(3).countPrompt("1");
  smallResults(expected, {101}).closing("0", "");
  const DialogueRun run = runScript({"123456789012a", "2", "s", padded, "1", "s", "100", "1", ""});
  EXPECT_EQ(run.screen, expected.text());
}

// A rejected start text: what follows its reply, then the start prompt again.
struct StartRejection {
  std::string start;
  std::vector<std::string> rowsAfterReply;
};

void PrintTo(const StartRejection& c, std::ostream* os) {
  *os << "start \"" << c.start << "\"";
}

class StartRejectionTest : public ::testing::TestWithParam<StartRejection> {};

TEST_P(StartRejectionTest, ShowsTheMessageAndAsksAgain) {
  const StartRejection& c = GetParam();
  Transcript expected;
  expected.banner().startPrompt(c.start);
  for (const std::string& r : c.rowsAfterReply) expected.row(r);
  expected.startPrompt("3").digitCount(1).countPrompt("1");
  smallResults(expected, {3}).closing("0", "");
  const DialogueRun run = runScript({c.start, "3", "1", ""});
  EXPECT_EQ(run.screen, expected.text());
  EXPECT_EQ(run.status, 0);
}

const StartRejection kStartRejections[] = {
    StartRejection{"1", {kBelowTwo}}, StartRejection{"0", {kBelowTwo}},
    StartRejection{"", {kBelowTwo}}, StartRejection{"abc", {kBelowTwo}},
    StartRejection{"-7", {kBelowTwo}},
    // The reply wraps behind the prompt; the rejection follows the count line.
    StartRejection{std::string(251, '7'),
                   {"cifre di N: 251 ", "", "le cifre di N devono essere < 250"}},
    // Beyond what trial division steps exactly, or not a whole number.
    StartRejection{"1e20", {"cifre di N: 4 ", "", kNotInFull}},
    StartRejection{"5e15", {"cifre di N: 4 ", "", kNotInFull}},  // rewritten to 5e17
    StartRejection{"3.5", {"cifre di N: 3 ", "", kNotInFull}},   // rewritten to 3.7
    StartRejection{"1e999", {"cifre di N: 5 ", "", kNotInFull}},
    // Rewritten to 20e-1 = 2 and 10e-1 = 1, below the search's first candidate 3.
    StartRejection{"20e-1", {"cifre di N: 5 ", "", kNotInFull}},
    StartRejection{"10e-0", {"cifre di N: 5 ", "", kNotInFull}},
    // A long text must be digits once its last character is rewritten.
    StartRejection{"123456a890123", {"cifre di N: 13 ", "", kNotInFull}},
    StartRejection{"1234567890123.5", {"cifre di N: 15 ", "", kNotInFull}}};

INSTANTIATE_TEST_SUITE_P(Starts, StartRejectionTest, ::testing::ValuesIn(kStartRejections));

// A rejected count: what follows its reply, then the count prompt again.
struct CountRejection {
  const char* count;
  std::vector<std::string> rowsAfterReply;
};

void PrintTo(const CountRejection& c, std::ostream* os) {
  *os << "count \"" << c.count << "\"";
}

class CountRejectionTest : public ::testing::TestWithParam<CountRejection> {};

TEST_P(CountRejectionTest, ShowsTheMessageAndAsksAgain) {
  const CountRejection& c = GetParam();
  Transcript expected;
  expected.banner().startPrompt("3").digitCount(1).countPrompt(c.count);
  for (const std::string& r : c.rowsAfterReply) expected.row(r);
  expected.countPrompt("1");
  smallResults(expected, {3}).closing("0", "");
  EXPECT_EQ(runScript({"3", c.count, "1", ""}).screen, expected.text());
}

const char* const kBelowOne = "devi introdurre un valore maggiore di zero";

const CountRejection kCountRejections[] = {
    CountRejection{"0", {kBelowOne}},
    CountRejection{"-3", {kBelowOne}},
    CountRejection{"0.5", {kBelowOne}},
    CountRejection{"", {kBelowOne}},
    CountRejection{"abc", {"", "Redo from start"}},
    CountRejection{"1,2", {"", "Redo from start"}},
    CountRejection{"1e999", {"", "Overflow", "Redo from start"}}};

INSTANTIATE_TEST_SUITE_P(Counts, CountRejectionTest, ::testing::ValuesIn(kCountRejections));

// The answer to the closing question: another list, with no banner and no
// empty row before its start prompt, or the end of the program.
struct AnswerCase {
  const char* answer;
  bool anotherList;
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
  *os << "answer \"" << c.answer << "\"";
}

class AnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerTest, StartsAnotherListOrEnds) {
  const AnswerCase& c = GetParam();
  Transcript expected;
  expected.banner().startPrompt("3").digitCount(1).countPrompt("1");
  smallResults(expected, {3}).closing("0", c.answer);
  if (c.anotherList) {
    expected.startPrompt("9").digitCount(1).countPrompt("1");
    smallResults(expected, {11}).closing("0", "n");
  }
  const DialogueRun run = runScript({"3", "1", c.answer, "9", "1", "n"});
  EXPECT_EQ(run.screen, expected.text());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.clears, 1);
  EXPECT_EQ(run.replyReads, c.anotherList ? 6u : 3u);
}

const AnswerCase kAnswers[] = {{"s", true},   {"S", true},  {" s ", true}, {"\"s\"", true},
                               {"si", false}, {"n", false}, {"", false},   {"ss", false}};

INSTANTIATE_TEST_SUITE_P(Answers, AnswerTest, ::testing::ValuesIn(kAnswers));

TEST(DialogueTest, TimeLineFromTwoClockReadings) {
  // 36000.27 and 36002.57 are held as 36000.26953125 and 36002.5703125.
  Transcript expected;
  expected.banner().startPrompt("100").digitCount(3).countPrompt("1");
  smallResults(expected, {101}).closing("2.30078125", "n");
  const DialogueRun run = runScript({"100", "1", "n"}, {36000.27, 36002.57});
  EXPECT_EQ(run.screen, expected.text());
  EXPECT_EQ(run.clockReads, 2);
}

TEST(DialogueTest, ListPastMidnightCountsIntoTheNextDay) {
  Transcript expected;
  expected.banner().startPrompt("100").digitCount(3).countPrompt("1");
  smallResults(expected, {101}).closing("1.75", "n");
  EXPECT_EQ(runScript({"100", "1", "n"}, {86399.5, 1.25}).screen, expected.text());
}

TEST(DialogueTest, EveryListReadsTheClockAfresh) {
  Transcript expected;
  expected.banner().startPrompt("3").digitCount(1).countPrompt("1");
  smallResults(expected, {3}).closing("1.5", "s");
  expected.startPrompt("3").digitCount(1).countPrompt("1");
  smallResults(expected, {3}).closing("3", "");
  EXPECT_EQ(runScript({"3", "1", "s", "3", "1", ""}, {10, 11.5, 20, 23}).screen, expected.text());
}

// The end of input at a prompt ends the line and the program at once, with
// no further read.
TEST(DialogueTest, EndOfInputEndsTheLineAndTheProgram) {
  struct Case {
    const char* where;
    std::vector<std::string> replies;
    std::string screen;
    std::size_t replyReads;
  };
  Transcript atStart;
  atStart.banner().startPrompt("");
  Transcript atCount;
  atCount.banner().startPrompt("3").digitCount(1).countPrompt("");
  Transcript atQuestion;
  atQuestion.banner().startPrompt("3").digitCount(1).countPrompt("1");
  smallResults(atQuestion, {3}).closing("0", "");
  Transcript afterRejection;
  afterRejection.banner().startPrompt("1").row(kBelowTwo).startPrompt("");
  const Case cases[] = {
      {"the start prompt", {}, atStart.text(), 1},
      {"the count prompt", {"3"}, atCount.text(), 2},
      {"the closing question", {"3", "1"}, atQuestion.text(), 3},
      {"the start prompt after a rejected start", {"1"}, afterRejection.text(), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const DialogueRun run = runScript(c.replies);
    EXPECT_EQ(run.screen, c.screen);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.replyReads, c.replyReads);
  }
}

TEST(AdjustStartTextTest, RewritesTheLastCharacter) {
  struct Case {
    const char* text;
    const char* adjusted;
  };
  const Case cases[] = {
      {"0", "1"},
      {"1", "1"},
      {"2", "3"},
      {"3", "3"},
      {"4", "5"},
      {"5", "7"},
      {"6", "7"},
      {"7", "7"},
      {"8", "9"},
      {"9", "9"},
      {"a", "1"},
      {".", "1"},
      {" ", "1"},
      {"-", "1"},
      {"e", "1"},
      {"12a", "121"},
      {"100", "101"},
      {"14", "15"},
      {"02", "03"},
      {"1e20", "1e21"},
      {"3.5", "3.7"},
      {"\x8A", "1"},
      {"99", "99"},
      {"104", "105"},
      {"1000000000000", "1000000000001"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(adjustStartText(c.text), c.adjusted) << "text \"" << c.text << "\"";
  }
}

TEST(CloseLargeListTest, ClearsTheCountAndPrintsTheTimeLine) {
  ScriptedConsole scripted({}, {36002.57});
  LargeNumberSearch search;
  ListState list;
  list.primesFound = 3;
  list.listStartTime = static_cast<double>(static_cast<float>(36000.27));
  closeLargeList(scripted.console, search, list);
  EXPECT_EQ(scripted.screen.text, "\ntempo di calcolo: 2.30078125 secondi\n");
  EXPECT_EQ(list.primesFound, 0);
  EXPECT_EQ(list.elapsedSeconds, 2.30078125);
  EXPECT_EQ(scripted.clock.reads, 1);
}

TEST(ElapsedSinceTest, AddsADayWhenTheClockPassedMidnight) {
  struct Case {
    double start;
    double reading;
    double elapsed;
  };
  const Case cases[] = {{10, 12.5, 2.5}, {5, 5, 0}, {86399.5, 1.25, 1.75}, {86000, 0, 400}};
  for (const Case& c : cases) {
    ScriptedConsole scripted({}, {c.reading});
    EXPECT_EQ(elapsedSince(scripted.console, c.start), c.elapsed) << c.start << " " << c.reading;
  }
}

}  // namespace
}  // namespace primi
