// The verdicts below 2^64 against GMP: the proof of primality of one word, the
// engine's verdict for 24 witnesses with the proof standing in for them, and
// the search's list from a start below 2^64.
//
// Input: eight bytes of n (least significant first); then one byte of flags
// (bit 0: the witnesses are small bases 2 to 41, the bases strong
// pseudoprimes are known for; bit 1: run a list of one prime from n; bits 2
// to 5: the lanes of the word tests side by side, less one); then
// up to 24 witnesses of eight bytes each (2 to 10^14 - 1, or 2 to 41), the
// bytes that are missing taken as 0.
//
// Properties: isPrimeWord(n) is GMP's verdict, and for odd n >= 3 the test to
// base 2 is the strong test; for odd n >= 3, allPassOrProven on the
// witnesses, in every form the machine runs, is whether every one passes the
// strong test (a multiple of n passing); for odd n from 1025 to 2^64 - 3 the
// word tests side by side, in every form the machine runs, give the scalar
// tests' verdicts in every lane; a list of one prime from n, when n has 13
// digits or more, shows the first prime from n that GMP finds.
#include <gmp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/witness_engine.hpp"
#include "engine/word_primality.hpp"
#include "engine/word_vector.hpp"
#include "harness.hpp"
#include "search/driver.hpp"

namespace primi::fuzz {
namespace {

constexpr std::uint64_t kWitnessLimit = 100000000000000;  // 10^14

std::string decimal(mpz_ptr z) {
  std::vector<char> digits(mpz_sizeinbase(z, 10) + 2);
  mpz_get_str(digits.data(), 10, z);
  return digits.data();
}

}  // namespace
}  // namespace primi::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace primi;
  using namespace primi::fuzz;
  if (size < 8) return 0;
  std::uint64_t n = 0;
  std::memcpy(&n, data, sizeof n);
  const std::uint8_t flags = size > 8 ? data[8] : 0;
  const bool smallBases = (flags & 1) != 0;
  const bool list = (flags & 2) != 0;

  Mpz value;
  mpz_import(value, 1, -1, sizeof n, 0, 0, &n);
  FUZZ_CHECK(isPrimeWord(n) == (mpz_probab_prime_p(value, 25) != 0));
  if (n < 3 || n % 2 == 0) return 0;
  const WordModulus modulus(n);
  FUZZ_CHECK(isStrongToTwo(modulus) == strongTestByGmp(value, fromWord(2)));

  std::array<std::uint64_t, 24> witnesses{};
  for (std::size_t i = 0; i < witnesses.size(); ++i) {
    std::uint64_t w = 0;
    const std::size_t at = 9 + 8 * i;
    if (at < size) std::memcpy(&w, data + at, std::min<std::size_t>(8, size - at));
    witnesses[i] = smallBases ? 2 + w % 40 : 2 + w % (kWitnessLimit - 2);
  }
  bool all = true;
  for (const std::uint64_t a : witnesses) all = all && strongTestByGmp(value, fromWord(a));

  BinaryCandidate c;
  c.words = 1;
  c.p[0] = n;
  completeBinaryCandidate(c);
  std::vector<CpuFeatures> forms = {kPortableOnly};
  if (readCpuFeatures().avx512ifma) forms.push_back(readCpuFeatures());
  for (const CpuFeatures& cpu : forms) {
    const WitnessEngine engine(cpu);
    BinaryCandidate own;
    own.words = 1;
    own.p = c.p;
    engine.complete(own);
    FUZZ_CHECK(engine.allPassOrProven(c, witnesses.data(), 24) == all);
    FUZZ_CHECK(engine.allPassOrProven(own, witnesses.data(), 24) == all);
  }

  if (n > 1024 && n <= ~std::uint64_t{0} - 2) {
    const int lanes = 1 + (flags >> 2) % kWordLanes;
    const VectorCandidate* lane[kWordLanes];
    std::int64_t d[kWordLanes];
    const std::int64_t selfridge = selfridgeD(n);
    for (int k = 0; k < kWordLanes; ++k) {
      lane[k] = &c.vector;
      d[k] = selfridge;
    }
    const std::uint32_t every = (std::uint32_t{1} << lanes) - 1;
    const std::uint32_t two = isStrongToTwo(modulus) ? every : 0;
    const std::uint32_t lucas = selfridge != 0 && isStrongLucasProbablePrime(modulus) ? every : 0;
    const vector_kernels::WordKernels& portable = vector_kernels::portableWordKernels();
    FUZZ_CHECK(vector_kernels::eachWordCandidate(portable.strongToTwo, lane, d, lanes) == two);
    if (selfridge != 0) {
      FUZZ_CHECK(vector_kernels::eachWordCandidate(portable.lucas, lane, d, lanes) == lucas);
    }
    if (readCpuFeatures().avx512ifma) {
      FUZZ_CHECK(vectorStrongToTwoEach(lane, lanes) == two);
      if (selfridge != 0) FUZZ_CHECK(vectorLucasEach(lane, d, lanes) == lucas);
    }
  }

  if (list && n >= 1000000000000u) {
    // One prime from n: the search's screen against GMP's next prime.
    // The same reading over and over, which the search may read as it likes.
    RecordingScreen screen;
    ScriptedInput input({});
    FixedClock clock({static_cast<double>(data[size - 1]) * 337.5});
    Console console(screen, input, clock);
    SearchOptions options;
    options.cpu = readCpuFeatures();
    LargeNumberSearch search(options);
    ListState state;
    state.startText = decimal(value);
    state.primesWanted = 1;
    RandomSource random;
    search.run(console, state, random);
    Mpz next;
    mpz_sub_ui(value, value, 1);
    mpz_nextprime(next, value);
    FUZZ_CHECK(state.startText == decimal(next));
    FUZZ_CHECK(screen.bytes == " 1 )  p = " + decimal(next) + " \x8A PRIMO\n");
  }
  return 0;
}
