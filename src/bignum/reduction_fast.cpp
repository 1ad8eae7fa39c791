#include "bignum/reduction_fast.hpp"

#include <cassert>
#include <cstdint>

#include "bignum/kernel_arch.hpp"
#include "bignum/reduction_sweeps.hpp"

namespace primi {

namespace {

// The step in 64-bit integers, one limb after the other: each column
// x - q * P(i) plus the floor carried from the column below lies above
// -B (B + 1), so a bias of B (B + 1) makes its floor quotient by B an unsigned
// division by a constant.
template <int W>
class PortableStepper {
 public:
  explicit PortableStepper(const Modulus& m) : t_(m.top) {
    for (int i = 0; i <= t_; ++i) p_[i] = static_cast<std::int64_t>((*m.p)[i]);
  }

  void stepAt(double* x, int j, const SweepConstants& c, int& reductionAlignment) {
    scalarStepAt<W>(*this, x, j, c, reductionAlignment);
  }

  // Reads and writes x[low..low+T] and, in a two-limb step, x[low+T+1].
  void step(double* x, int low, double quotient, bool oneLimb) {
    constexpr std::int64_t kBase = LimbWidth<W>::kBase;
    constexpr std::uint64_t kBias = static_cast<std::uint64_t>(kBase * (kBase + 1));
    const std::int64_t q = static_cast<std::int64_t>(quotient);
    std::int64_t carry = 0;
    for (int i = 0; i <= t_; ++i) {
      const std::int64_t v = static_cast<std::int64_t>(x[low + i]) - q * p_[i] + carry;
      const std::uint64_t biased = static_cast<std::uint64_t>(v) + kBias;
      const std::int64_t hi = static_cast<std::int64_t>(biased / kBase) - (kBase + 1);
      x[low + i] = static_cast<double>(v - hi * kBase);
      carry = hi;
    }
    if (oneLimb) {
      assert(carry == 0);
    } else {
      x[low + t_ + 1] += static_cast<double>(carry);
      assert(x[low + t_ + 1] >= 0);
    }
  }

 private:
  int t_;
  std::int64_t p_[kMaxKernelLimbs];
};

template <int W>
void reduceSquarePortable(LimbNumber& x, int top, const Modulus& m, int& reductionAlignment) {
  // Reads x[0..top] and p[0..T]; writes x[0..top] and reductionAlignment as
  // reduceSquare does.
  assert(validEntry(x, top, m) && m.base == LimbWidth<W>::kBaseDouble);
  PortableStepper<W> stepper(m);
  sweepSquare<W>(stepper, x.limb.data(), top, sweepConstants(m), reductionAlignment);
}

template <int W>
void reduceProductPortable(LimbNumber& x, int top, const Modulus& m, int& reductionAlignment) {
  // Reads x[0..top] and p[0..T]; writes x[0..top] and reductionAlignment as
  // reduceProduct does.
  assert(validEntry(x, top, m) && m.base == LimbWidth<W>::kBaseDouble);
  PortableStepper<W> stepper(m);
  sweepProduct<W>(stepper, x.limb.data(), top, sweepConstants(m), reductionAlignment);
}

template <int W>
void reduceSquaringPhasePortable(LimbNumber& x, int top, const Modulus& m,
                                 int& reductionAlignment) {
  // Reads x[0..top] and p[0..T]; writes x[0..top] and reductionAlignment as
  // reduceSquaringPhase does.
  assert(validEntry(x, top, m) && m.base == LimbWidth<W>::kBaseDouble);
  PortableStepper<W> stepper(m);
  sweepSquaringPhase<W>(stepper, x.limb.data(), top, sweepConstants(m), reductionAlignment);
}

template <int W>
void reduceProductThenSquarePortable(LimbNumber& product, int productTop, LimbNumber& square,
                                     int squareTop, const Modulus& m, int& reductionAlignment) {
  // Reads and writes what reduceProduct and then reduceSquare do; on one
  // processor core without vectors the two sweeps run one after the other.
  reduceProductPortable<W>(product, productTop, m, reductionAlignment);
  reduceSquarePortable<W>(square, squareTop, m, reductionAlignment);
}

template <int W>
FastReductions portableReductions() {
  return FastReductions{reduceSquarePortable<W>, reduceProductPortable<W>,
                        reduceSquaringPhasePortable<W>, reduceProductThenSquarePortable<W>};
}

}  // namespace

FastReductions fastReductionKernels(int limbWidth, KernelPath path) {
  assert(limbWidth >= 5 && limbWidth <= 7);
  if (path == KernelPath::kAvx512) return avx512ReductionKernels(limbWidth);
  return limbWidth == 5   ? portableReductions<5>()
         : limbWidth == 6 ? portableReductions<6>()
                          : portableReductions<7>();
}

}  // namespace primi
