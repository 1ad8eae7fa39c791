// Whole lists with the first witness tests of several candidates side by side
// against the same lists one candidate at a time: the same screens, the same
// generator state, start text and filter residues after every list, in every
// form the machine can run, with and without the filter.
//
// The clock gives a reading made from the start text, so that a candidate
// reads the same time whether it is set up alone or ahead of others: the only
// difference the batches may make is the count of readings.
#include <gmp.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "search/driver.hpp"
#include "support/fakes.hpp"
#include "support/result_lines.hpp"
#include "support/search_oracle.hpp"

namespace primi {
namespace {

using testing::Mpz;

struct Mode {
  bool filter;
  int lanes;
  CpuFeatures cpu;

  std::string name() const {
    return std::string(filter ? "filter" : "no filter") + ", lanes " + std::to_string(lanes) +
           (cpu.avx512ifma ? ", ifma"
            : cpu.avx512   ? ", avx512"
            : cpu.bmi2     ? ", bmi2"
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
    if (f.avx512 != last.avx512 || f.avx512ifma != last.avx512ifma || f.bmi2 != last.bmi2 ||
        f.adx != last.adx) {
      forms.push_back(f);
    }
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
  std::vector<std::uint32_t> residues;  // those in use for the list
  int clockReads = 0;
};

// Runs the lists one after another on one search, as a run of the program
// does, and records what each leaves.
std::vector<Outcome> runLists(const Mode& mode, const std::vector<ListRequest>& lists) {
  SearchOptions options;
  options.smallPrimeFilter = mode.filter;
  options.lanes = mode.lanes;
  options.cpu = mode.cpu;
  LargeNumberSearch search(options);
  std::vector<Outcome> outcomes;
  for (const ListRequest& request : lists) {
    ListState list;
    list.startText = request.start;
    list.primesWanted = request.wanted;
    testing::RecordingScreen screen;
    testing::ScriptedInput input({});
    testing::TextClock clock(list.startText);
    Console console(screen, input, clock);
    if (request.stopAfter >= 0) {
      input.stopWhen = [&screen, &request] {
        return resultLines(screen.text) >= request.stopAfter;
      };
    }
    const ListEnd end = search.run(console, list);
    EXPECT_EQ(end, request.stopAfter >= 0 ? ListEnd::kInterrupted : ListEnd::kComplete)
        << request.start;
    Outcome o{screen.text, list.startText, search.generatorState(), {}, clock.reads};
    if (mode.filter) {
      const int used = SmallPrimeFilter::primesFor(static_cast<int>(request.start.size()));
      for (int i = 0; i < used; ++i) o.residues.push_back(search.smallPrimeFilter().residue(i));
    }
    search.clearWorkingArrays();
    outcomes.push_back(std::move(o));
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
                                    {"1000000000000000000000000000005", 3}};
  // Digit counts, and with them the limb widths, change within a batch.
  lists.push_back(crossing(Mpz("99999999999901"), testing::tenPowerPlus(14, 0), 2));
  lists.push_back(crossing(testing::tenPowerPlus(20, -89), testing::tenPowerPlus(20, 0), 2));
  lists.push_back(crossing(testing::tenPowerPlus(36, -301), testing::tenPowerPlus(36, 0), 1));
  // So do the candidates' word counts.
  lists.push_back(crossing(testing::twoPowerPlus(64, -163), testing::twoPowerPlus(64, 0), 3));
  lists.push_back(crossing(testing::twoPowerPlus(128, -255), testing::twoPowerPlus(128, 0), 2));
  lists.push_back({testing::tenPowerPlus(99, 1).text(), 2});
  // A prime a few candidates above the start, at the largest sizes.
  for (const int digits : {181, 250}) {
    Mpz n = testing::tenPowerPlus(static_cast<unsigned long>(digits - 1), 0);
    mpz_mul_ui(n.get(), n.get(), 3);
    mpz_nextprime(n.get(), n.get());
    mpz_sub_ui(n.get(), n.get(), 12);
    lists.push_back({n.text(), 1});
  }
  return lists;
}

TEST(BatchedSearchTest, ListsAsOneCandidateAtATime) {
  const std::vector<ListRequest> lists = listsToCompare();
  for (const bool filter : {true, false}) {
    const Mode reference{filter, 1, kPortableOnly};
    const std::vector<Outcome> expected = runLists(reference, lists);
    for (std::size_t k = 0; k < lists.size(); ++k) {
      SCOPED_TRACE("list from " + lists[k].start + ", " + reference.name());
      EXPECT_EQ(testing::listedPrimes(expected[k].screen),
                testing::successivePrimes(Mpz(lists[k].start), lists[k].wanted));
    }
    bool readAhead = false;
    for (const CpuFeatures& cpu : engineForms()) {
      for (const int lanes : {1, 3, kEngineLanes}) {
        const Mode mode{filter, lanes, cpu};
        const std::vector<Outcome> got = runLists(mode, lists);
        for (std::size_t k = 0; k < lists.size(); ++k) {
          SCOPED_TRACE("list from " + lists[k].start + ", " + mode.name());
          EXPECT_EQ(got[k].screen, expected[k].screen);
          EXPECT_EQ(got[k].lastText, expected[k].lastText);
          EXPECT_EQ(got[k].generator, expected[k].generator);
          EXPECT_EQ(got[k].residues, expected[k].residues);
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

// A list asked to stop right behind its k-th line ends as a list of k primes
// does, in every form and batch size: the same screen, generator state, start
// text and filter residues, and so the same lists after it. One asked to stop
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
    const std::vector<Outcome> reference = runLists(Mode{filter, 1, kPortableOnly}, complete);
    for (const CpuFeatures& cpu : engineForms()) {
      for (const int lanes : {1, 3, kEngineLanes}) {
        const Mode mode{filter, lanes, cpu};
        const std::vector<Outcome> got = runLists(mode, stopped);
        for (std::size_t k = 0; k < stopped.size(); ++k) {
          SCOPED_TRACE("list from " + stopped[k].start + ", stopped after " +
                       std::to_string(stopped[k].stopAfter) + ", " + mode.name());
          EXPECT_EQ(got[k].screen, reference[k].screen);
          EXPECT_EQ(got[k].lastText, reference[k].lastText);
          EXPECT_EQ(got[k].generator, reference[k].generator);
          EXPECT_EQ(got[k].residues, reference[k].residues);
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
  const std::vector<Outcome> filtered = runLists(Mode{true, 1, readCpuFeatures()}, lists);
  const std::vector<Outcome> plain = runLists(Mode{false, 1, readCpuFeatures()}, lists);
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
