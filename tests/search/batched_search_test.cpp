// Whole lists with the first witness tests of several candidates side by side
// against the same lists one candidate at a time, and both against the
// straightforward search of tests/reference (every candidate built afresh
// from its text, its witnesses drawn pass by pass and tested on the limbs,
// no proof below 2^64, no filter): the same screens, the same generator state
// and start text after every list, in every form the machine can run, with
// and without the filter.
//
// The clock gives readings by their count within a list, which stay for a run
// of readings (RunClock): a candidate reads the same time whether it is set up
// alone or ahead of others, and the only difference the batches may make is
// the count of readings. Runs of a few readings and one reading for a whole
// list both come: the draws by table then start now from new readings, now
// from low bytes they have tabulated.
#include <gmp.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "reference/reference_search.hpp"
#include "search/driver.hpp"
#include "support/fakes.hpp"
#include "support/result_lines.hpp"
#include "support/search_oracle.hpp"

namespace primi {
namespace {

using testing::Mpz;

// Readings per run of the clock: a few, and one run for any list.
constexpr int kShortRun = 5;
constexpr int kWholeList = 1 << 30;

struct Mode {
  bool filter;
  int lanes;
  CpuFeatures cpu;

  std::string name() const {
    return std::string(filter ? "filter" : "no filter") + ", lanes " + std::to_string(lanes) +
           (cpu.avx512ifma ? ", ifma"
            : cpu.avx512   ? ", avx512"
                           : "");
  }
};

// The portable forms, the machine's without 52-bit multiply-adds, and all of
// the machine's, each once.
std::vector<CpuFeatures> engineForms() {
  const CpuFeatures best = readCpuFeatures();
  CpuFeatures scalar = best;
  scalar.avx512ifma = false;
  std::vector<CpuFeatures> forms{kPortableOnly};
  const auto add = [&](const CpuFeatures& f) {
    const CpuFeatures& last = forms.back();
    if (f.avx512 != last.avx512 || f.avx512ifma != last.avx512ifma) forms.push_back(f);
  };
  add(scalar);
  add(best);
  return forms;
}

struct ListRequest {
  std::string start;
  int wanted;
  // When 0 or more: the list is asked to stop once its screen shows that many
  // result lines.
  int stopAfter = -1;
};

int resultLines(const std::string& screen) {
  int lines = 0;
  for (std::size_t at = screen.find("PRIMO"); at != std::string::npos;
       at = screen.find("PRIMO", at + 1)) {
    ++lines;
  }
  return lines;
}

struct Outcome {
  std::string screen;
  std::string lastText;
  std::uint32_t generator = 0;
  int clockReads = 0;
};

// Runs the lists one after another on one search, as a run of the program
// does, and records what each leaves.
std::vector<Outcome> runLists(const Mode& mode, const std::vector<ListRequest>& lists, int run) {
  SearchOptions options;
  options.smallPrimeFilter = mode.filter;
  options.lanes = mode.lanes;
  options.cpu = mode.cpu;
  LargeNumberSearch search(options);
  RandomSource random;
  std::vector<Outcome> outcomes;
  for (const ListRequest& request : lists) {
    ListState list;
    list.startText = request.start;
    list.primesWanted = request.wanted;
    testing::RecordingScreen screen;
    testing::ScriptedInput input({});
    testing::RunClock clock(run);
    Console console(screen, input, clock);
    // The rows of a batch reach the screen at its end: the stop is asked
    // for once the count has reached them.
    if (request.stopAfter >= 0) {
      input.stopWhen = [&list, &request] { return list.primesFound >= request.stopAfter; };
    }
    const ListEnd end = search.run(console, list, random);
    EXPECT_EQ(end, request.stopAfter >= 0 ? ListEnd::kInterrupted : ListEnd::kComplete)
        << request.start;
    // A stopped list shows every row counted, and no more.
    if (request.stopAfter >= 0) {
      EXPECT_EQ(resultLines(screen.text), request.stopAfter);
    }
    search.clearWorkingArrays();
    outcomes.push_back({screen.text, list.startText, random.state(), clock.reads});
  }
  return outcomes;
}

// The same lists by the straightforward search, one generator across them.
std::vector<Outcome> runReference(const std::vector<ListRequest>& lists, int run) {
  RandomSource random;
  auto w = std::make_unique<reference::WorkingNumbers>();
  std::vector<Outcome> outcomes;
  for (const ListRequest& request : lists) {
    ListState list;
    list.startText = request.start;
    list.primesWanted = request.wanted;
    testing::RecordingScreen screen;
    testing::ScriptedInput input({});
    testing::RunClock clock(run);
    Console console(screen, input, clock);
    reference::referenceLargeSearch(console, list, random, *w);
    outcomes.push_back({screen.text, list.startText, random.state(), clock.reads});
  }
  return outcomes;
}

// The primes from `start` up to the first `extra` past `limit`: a list that
// crosses it.
ListRequest crossing(const Mpz& start, const Mpz& limit, int extra) {
  int wanted = extra;
  Mpz n = start;
  mpz_sub_ui(n.get(), n.get(), 1);
  for (;;) {
    mpz_nextprime(n.get(), n.get());
    if (mpz_cmp(n.get(), limit.get()) > 0) break;
    ++wanted;
  }
  return {start.text(), wanted};
}

std::vector<ListRequest> listsToCompare() {
  std::vector<ListRequest> lists = {{"1000000000001", 7},
                                    {"1000000000067", 3},
                                    {"1000003804901", 1},
                                    {"1000000000000000000000000000005", 3},
                                    // Where the small search hands over: 2^53 + 1.
                                    {"9007199254740993", 4}};
  // Digit counts, and with them the limb widths, change within a batch.
  lists.push_back(crossing(Mpz("99999999999901"), testing::tenPowerPlus(14, 0), 2));
  lists.push_back(crossing(testing::tenPowerPlus(20, -89), testing::tenPowerPlus(20, 0), 2));
  lists.push_back(crossing(testing::tenPowerPlus(36, -301), testing::tenPowerPlus(36, 0), 1));
  // So do the candidates' word counts, and below 2^64 the proof gives way to
  // the witnesses.
  lists.push_back(crossing(testing::twoPowerPlus(64, -163), testing::twoPowerPlus(64, 0), 3));
  lists.push_back(crossing(testing::twoPowerPlus(128, -255), testing::twoPowerPlus(128, 0), 2));
  lists.push_back({testing::tenPowerPlus(99, 1).text(), 2});
  // Batches of many primes below 2^64, whose proofs go six side by side, at
  // one limb and at two.
  lists.push_back({"1000000000001", 30});
  lists.push_back({testing::twoPowerPlus(63, 1).text(), 12});
  // Several primes to a batch, whose witnesses 2 to 25 go two candidates
  // side by side, at 2 and 3 limbs of the vector forms.
  lists.push_back({testing::twoPowerPlus(64, 1).text(), 6});
  lists.push_back({testing::tenPowerPlus(39, 1).text(), 6});
  // A prime a few candidates above the start, at the largest sizes and at
  // 10 limbs of the vector forms, where the powers of the vectors of one
  // call go in turns.
  for (const int digits : {150, 181, 250}) {
    Mpz n = testing::tenPowerPlus(static_cast<unsigned long>(digits - 1), 0);
    mpz_mul_ui(n.get(), n.get(), 3);
    mpz_nextprime(n.get(), n.get());
    mpz_sub_ui(n.get(), n.get(), 12);
    lists.push_back({n.text(), 1});
  }
  return lists;
}

void expectSameLists(const std::vector<ListRequest>& lists, const std::vector<Outcome>& got,
                     const std::vector<Outcome>& expected, const std::string& name) {
  for (std::size_t k = 0; k < lists.size(); ++k) {
    SCOPED_TRACE("list from " + lists[k].start + ", " + name);
    EXPECT_EQ(got[k].screen, expected[k].screen);
    EXPECT_EQ(got[k].lastText, expected[k].lastText);
    EXPECT_EQ(got[k].generator, expected[k].generator);
  }
}

TEST(BatchedSearchTest, ListsAsOneCandidateAtATime) {
  const std::vector<ListRequest> lists = listsToCompare();
  for (const int run : {kShortRun, kWholeList}) {
    for (const bool filter : {true, false}) {
      const Mode reference{filter, 1, kPortableOnly};
      const std::vector<Outcome> expected = runLists(reference, lists, run);
      for (std::size_t k = 0; k < lists.size(); ++k) {
        SCOPED_TRACE("list from " + lists[k].start + ", " + reference.name());
        EXPECT_EQ(testing::listedPrimes(expected[k].screen),
                  testing::successivePrimes(Mpz(lists[k].start), lists[k].wanted));
      }
      bool readAhead = false;
      for (const CpuFeatures& cpu : engineForms()) {
        for (const int lanes : {1, 3, kEngineLanes}) {
          const Mode mode{filter, lanes, cpu};
          const std::vector<Outcome> got = runLists(mode, lists, run);
          expectSameLists(lists, got, expected, mode.name());
          for (std::size_t k = 0; k < lists.size(); ++k) {
            SCOPED_TRACE("list from " + lists[k].start + ", " + mode.name());
            if (lanes == 1) {
              EXPECT_EQ(got[k].clockReads, expected[k].clockReads);
            }
            EXPECT_GE(got[k].clockReads, expected[k].clockReads);
            readAhead = readAhead || got[k].clockReads > expected[k].clockReads;
          }
        }
      }
      // Some list ended within a batch, with candidates set up beyond its last prime.
      EXPECT_TRUE(readAhead);
    }
  }
}

// The straightforward search, one candidate at a time with its own draw, its
// witness tests on the limbs and its text written at every step, gives the
// program's lists, its generator states and its count of readings one at a
// time.
TEST(BatchedSearchTest, ListsAsTheStraightforwardSearch) {
  // The straightforward test costs about the cube of the digits: the lists of
  // up to 40 digits, and one prime of 100 digits a few candidates above the
  // start.
  std::vector<ListRequest> lists;
  for (const ListRequest& list : listsToCompare()) {
    if (list.start.size() <= 40) lists.push_back(list);
  }
  Mpz n = testing::tenPowerPlus(99, 0);
  mpz_mul_ui(n.get(), n.get(), 7);
  mpz_nextprime(n.get(), n.get());
  mpz_sub_ui(n.get(), n.get(), 10);
  lists.push_back({n.text(), 1});
  for (const int run : {kShortRun, kWholeList}) {
    SCOPED_TRACE("readings per run " + std::to_string(run));
    const std::vector<Outcome> expected = runReference(lists, run);
    for (const bool filter : {true, false}) {
      const Mode mode{filter, 1, readCpuFeatures()};
      const std::vector<Outcome> got = runLists(mode, lists, run);
      expectSameLists(lists, got, expected, mode.name());
      for (std::size_t k = 0; k < lists.size(); ++k) {
        EXPECT_EQ(got[k].clockReads, expected[k].clockReads) << "list from " << lists[k].start;
      }
    }
  }
}

// The first `count` odd primes, by GMP.
std::vector<unsigned long> oddPrimes(int count) {
  std::vector<unsigned long> primes;
  Mpz q;
  mpz_set_ui(q.get(), 2);
  for (int i = 0; i < count; ++i) {
    mpz_nextprime(q.get(), q.get());
    primes.push_back(mpz_get_ui(q.get()));
  }
  return primes;
}

// Whether the candidate n takes a lane: none of the filter's primes (none
// without the filter) divides it.
bool takesLane(const Mpz& n, const std::vector<unsigned long>& divisors) {
  for (const unsigned long p : divisors) {
    if (mpz_fdiv_ui(n.get(), p) == 0) return false;
  }
  return true;
}

// The candidate after n and the one before it (n odd, not ending in 5), in
// the order of the steps.
void stepOn(Mpz& n) {
  mpz_add_ui(n.get(), n.get(), mpz_fdiv_ui(n.get(), 10) == 3 ? 4 : 2);
}
void stepBack(Mpz& n) {
  mpz_sub_ui(n.get(), n.get(), mpz_fdiv_ui(n.get(), 10) == 7 ? 4 : 2);
}

// A list that ends at the prime p with p in lane `position` of its batch, one
// whole batch after the first: it starts `lanes + position` lane-taking
// candidates below p. With it the readings its search makes one candidate at
// a time and with `lanes` lanes: one on entry and one per candidate, up to p,
// or up to the end of p's batch.
struct PlacedList {
  ListRequest request;
  int readsOneAtATime = 0;
  int readsInBatches = 0;
};

PlacedList placed(const Mpz& p, int position, int lanes,
                  const std::vector<unsigned long>& divisors) {
  Mpz start = p;
  for (int below = 0; below < lanes + position;) {
    stepBack(start);
    if (takesLane(start, divisors)) ++below;
  }
  PlacedList list;
  list.request.start = start.text();
  int wanted = 0;
  int reads = 1;
  for (Mpz n = start; mpz_cmp(n.get(), p.get()) <= 0; stepOn(n)) {
    if (mpz_probab_prime_p(n.get(), 30) != 0) ++wanted;
    ++reads;
  }
  list.request.wanted = wanted;
  list.readsOneAtATime = reads;
  // The batch ends at its last lane, lanes - position - 1 lanes past p.
  Mpz n = p;
  for (int lane = position + 1; lane < lanes;) {
    stepOn(n);
    ++reads;
    if (takesLane(n, divisors)) ++lane;
  }
  list.readsInBatches = reads;
  return list;
}

// Lists whose last prime sits in every lane of its batch, with and without the
// filter, below 2^53, just below 2^64 (both with the proof below 2^64) and
// above (without it), run one after another on one search: each list starts
// after the one before was put back from the middle of a batch. The batches
// read the clock up to the end of the prime's batch, no further.
TEST(BatchedSearchTest, ListsEndingInEveryLaneOfABatch) {
  const int lanes = kEngineLanes;
  std::vector<Mpz> ends;
  for (Mpz near : {testing::tenPowerPlus(12, 4000), testing::twoPowerPlus(64, -4000),
                   testing::tenPowerPlus(30, 4000)}) {
    mpz_nextprime(near.get(), near.get());
    ends.push_back(near);
  }
  for (const bool filter : {true, false}) {
    std::vector<ListRequest> lists;
    std::vector<PlacedList> placements;
    for (const Mpz& p : ends) {
      const int digits = static_cast<int>(p.text().size());
      for (int position = 0; position < lanes; ++position) {
        // The primes the filter uses depend on the count the list wants,
        // which depends on where the list starts, which depends on the
        // primes: placed again until the count stays.
        PlacedList list;
        int primes = 0;
        for (int wanted = 1, tries = 0; tries < 8; ++tries) {
          primes = filter ? SmallPrimeFilter::primesFor(digits, wanted) : 0;
          list = placed(p, position, lanes, oddPrimes(primes));
          if (list.request.wanted == wanted) break;
          wanted = list.request.wanted;
        }
        ASSERT_EQ(primes, filter ? SmallPrimeFilter::primesFor(digits, list.request.wanted) : 0);
        placements.push_back(list);
        lists.push_back(list.request);
        // The filter's primes are those of the start's digit count.
        EXPECT_EQ(lists.back().start.size(), p.text().size());
      }
    }
    const std::vector<Outcome> expected =
        runLists(Mode{filter, 1, kPortableOnly}, lists, kShortRun);
    for (std::size_t k = 0; k < lists.size(); ++k) {
      SCOPED_TRACE("list from " + lists[k].start);
      EXPECT_EQ(testing::listedPrimes(expected[k].screen),
                testing::successivePrimes(Mpz(lists[k].start), lists[k].wanted));
      EXPECT_EQ(expected[k].clockReads, placements[k].readsOneAtATime);
    }
    for (const CpuFeatures& cpu : engineForms()) {
      const Mode mode{filter, lanes, cpu};
      const std::vector<Outcome> got = runLists(mode, lists, kShortRun);
      expectSameLists(lists, got, expected, mode.name());
      for (std::size_t k = 0; k < lists.size(); ++k) {
        SCOPED_TRACE("list from " + lists[k].start + ", " + mode.name());
        EXPECT_EQ(got[k].clockReads, placements[k].readsInBatches);
      }
    }
  }
}

// A list asked to stop right behind its k-th line ends as a list of k primes
// does, in every form and batch size: the same screen, generator state and
// start text, and so the same lists after it. One asked to stop
// before its first line ends where one candidate at a time ends.
TEST(BatchedSearchTest, AStoppedListEndsAsOneThatIsComplete) {
  std::vector<ListRequest> stopped;
  std::vector<ListRequest> complete;
  for (const ListRequest& request : listsToCompare()) {
    for (const int k : {0, 1, request.wanted - 1}) {
      if (k < 0 || k >= request.wanted) continue;
      stopped.push_back({request.start, request.wanted, k});
      // The same list after it, complete, from the generator state it left.
      stopped.push_back({request.start, request.wanted});
      complete.push_back({request.start, k > 0 ? k : 1, k > 0 ? -1 : 0});
      complete.push_back({request.start, request.wanted});
    }
  }
  for (const bool filter : {true, false}) {
    const std::vector<Outcome> reference =
        runLists(Mode{filter, 1, kPortableOnly}, complete, kShortRun);
    for (const CpuFeatures& cpu : engineForms()) {
      for (const int lanes : {1, 3, kEngineLanes}) {
        const Mode mode{filter, lanes, cpu};
        const std::vector<Outcome> got = runLists(mode, stopped, kShortRun);
        for (std::size_t k = 0; k < stopped.size(); ++k) {
          SCOPED_TRACE("list from " + stopped[k].start + ", stopped after " +
                       std::to_string(stopped[k].stopAfter) + ", " + mode.name());
          EXPECT_EQ(got[k].screen, reference[k].screen);
          EXPECT_EQ(got[k].lastText, reference[k].lastText);
          EXPECT_EQ(got[k].generator, reference[k].generator);
        }
      }
    }
  }
}

// With and without the filter, one candidate at a time: the same lists and
// generator states, and one clock reading per set-up pass either way, so every
// candidate the filter turns away still draws its witnesses.
TEST(BatchedSearchTest, FilterChangesNothingButTheWork) {
  const std::vector<ListRequest> lists = listsToCompare();
  const std::vector<Outcome> filtered =
      runLists(Mode{true, 1, readCpuFeatures()}, lists, kShortRun);
  const std::vector<Outcome> plain = runLists(Mode{false, 1, readCpuFeatures()}, lists, kShortRun);
  for (std::size_t k = 0; k < lists.size(); ++k) {
    SCOPED_TRACE("list from " + lists[k].start);
    EXPECT_EQ(filtered[k].screen, plain[k].screen);
    EXPECT_EQ(filtered[k].lastText, plain[k].lastText);
    EXPECT_EQ(filtered[k].generator, plain[k].generator);
    EXPECT_EQ(filtered[k].clockReads, plain[k].clockReads);
  }
}

}  // namespace
}  // namespace primi
