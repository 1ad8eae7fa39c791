// The witness engine's forms against GMP on arbitrary p, a and d.
//
// Input: byte 0 gives the length of p in bytes (1 to 105); then p, least
// significant byte first, made odd, at least 3 and below 10^251; then eight
// bytes of the witness a (at least 2); then, when any bytes are left, the
// exponent d (at least 1, at most 14 words) in place of p's own odd part.
//
// Properties, for every form: a^d mod p equals mpz_powm; with p's own d, the
// verdict equals the strong test (a multiple of p passes).
#include <gmp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "engine/scalar_witness.hpp"
#include "engine/witness_engine.hpp"
#include "harness.hpp"

namespace primi::fuzz {
namespace {

using Power = void (*)(const BinaryCandidate& c, std::uint64_t a, std::uint64_t* r);
using Passes = bool (*)(const BinaryCandidate& c, std::uint64_t a);

// One form of the engine as this target runs it.
struct Form {
  Power power;
  Passes passes;
};

// The forms this machine runs for a candidate of c.words words.
int formsFor(const BinaryCandidate& c, std::array<Form, 4>& forms) {
  forms[0] = Form{scalarPower, scalarForm(c).passes};
  return 1;
}

void fromBytes(mpz_ptr z, const std::uint8_t* bytes, std::size_t count) {
  mpz_import(z, count, -1, 1, 0, 0, bytes);
}

}  // namespace
}  // namespace primi::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace primi;
  using namespace primi::fuzz;
  if (size < 1) return 0;
  const std::size_t pBytes = 1 + data[0] % 105;
  if (size < 1 + pBytes + 8) return 0;
  const std::uint8_t* rest = data + 1;

  Mpz p, limit, value, expected, exponent;
  fromBytes(p, rest, pBytes);
  rest += pBytes;
  mpz_ui_pow_ui(limit, 10, 251);
  mpz_mod(p, p, limit);
  mpz_setbit(p, 0);
  if (mpz_cmp_ui(p.get(), 3) < 0) mpz_set_ui(p, 3);

  std::uint64_t a = 0;
  std::memcpy(&a, rest, sizeof a);
  rest += sizeof a;
  a = std::max<std::uint64_t>(a, 2);

  BinaryCandidate c;
  c.words = static_cast<int>((mpz_sizeinbase(p, 2) + 63) / 64);
  std::size_t written = 0;
  mpz_export(c.p.data(), &written, -1, sizeof(std::uint64_t), 0, 0, p);
  FUZZ_CHECK(written == static_cast<std::size_t>(c.words));
  completeBinaryCandidate(c);

  const std::size_t dBytes = std::min<std::size_t>(data + size - rest, 8 * kMaxCandidateWords);
  const bool ownOddPart = dBytes == 0;
  if (!ownOddPart) {
    c.d.fill(0);
    std::memcpy(c.d.data(), rest, dBytes);
    if (std::all_of(c.d.begin(), c.d.end(), [](std::uint64_t w) { return w == 0; })) c.d[0] = 1;
    int top = kMaxCandidateWords - 1;
    while (c.d[static_cast<std::size_t>(top)] == 0) --top;
    c.dBits = 64 * top + 64 - __builtin_clzll(c.d[static_cast<std::size_t>(top)]);
  }
  exponent = wordsValue(c.d.data(), kMaxCandidateWords);
  Mpz base;
  mpz_set_ui(base, a);
  mpz_powm(expected, base, exponent, p);

  std::array<Form, 4> forms{};
  const int count = formsFor(c, forms);
  const bool verdict = ownOddPart && strongTestByGmp(p, base);
  for (int f = 0; f < count; ++f) {
    std::array<std::uint64_t, kMaxCandidateWords> r{};
    forms[static_cast<std::size_t>(f)].power(c, a, r.data());
    value = wordsValue(r.data(), c.words);
    FUZZ_CHECK(mpz_cmp(value, expected) == 0);
    if (ownOddPart) FUZZ_CHECK(forms[static_cast<std::size_t>(f)].passes(c, a) == verdict);
  }
  return 0;
}
