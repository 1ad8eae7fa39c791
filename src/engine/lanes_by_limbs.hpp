// Candidates of several sizes for the forms with one candidate per lane, whose
// kernels take the lanes of one limb count at a time.
#pragma once

#include <cassert>
#include <cstdint>

#include "engine/witness_engine.hpp"
#include "engine/witness_vector.hpp"

namespace primi::vector_kernels {

// The candidates c[0..count-1] (1 <= count <= kEngineLanes) and their values
// v[0..count-1] (a base, a parameter; zeros where v is null) by limb count:
// calls run(limbs, lane, values, used, from) once for each limb count, in
// the order of the first candidate of each, with the lanes lane[0..used-1]
// of that count, the unused lanes up to kEngineLanes repeating the first,
// and lane k from c[from[k]].
template <class T, class Run>
void lanesByLimbs(const VectorCandidate* const* c, const T* v, int count, Run run) {
  assert(count >= 1 && count <= kEngineLanes);
  std::uint32_t done = 0;
  for (int first = 0; first < count; ++first) {
    if ((done >> first & 1) != 0) continue;
    const int limbs = c[first]->limbs;
    const VectorCandidate* lane[kEngineLanes];
    alignas(64) T values[kEngineLanes];
    for (int k = 0; k < kEngineLanes; ++k) {
      lane[k] = c[first];
      values[k] = v != nullptr ? v[first] : T{};
    }
    int from[kEngineLanes];
    int used = 0;
    for (int i = first; i < count; ++i) {
      if (c[i]->limbs != limbs) continue;
      from[used] = i;
      lane[used] = c[i];
      if (v != nullptr) values[used] = v[i];
      ++used;
      done |= std::uint32_t{1} << i;
    }
    run(limbs, static_cast<const VectorCandidate* const*>(lane), static_cast<const T*>(values),
        used, static_cast<const int*>(from));
  }
}

// The candidates c[0..count-1] and their bases a[0..count-1]
// (2 <= a[i] < kVectorBaseBound) by limb count, as lanesByLimbs gives them:
// calls run(row, lane, bases, used, from) with row = rows[limbs - 1], the
// row of a table by limb count (the kernels or their parts).
template <class Table, class Run>
void byLimbCount(const Table& rows, const VectorCandidate* const* c, const std::uint64_t* a,
                 int count, Run run) {
  for (int i = 0; i < count; ++i) assert(a[i] >= 2 && a[i] < kVectorBaseBound);
  lanesByLimbs(c, a, count,
               [&](int limbs, const VectorCandidate* const* lane, const std::uint64_t* bases,
                   int used, const int* from) {
                 assert(limbs >= 1 && limbs <= kMaxVectorLimbs);
                 run(rows[static_cast<std::size_t>(limbs - 1)], lane, bases, used, from);
               });
}

}  // namespace primi::vector_kernels
