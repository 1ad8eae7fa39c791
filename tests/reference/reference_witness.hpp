// The witness test on the limbs of base 10^k in its straightforward form: the
// row-by-row products, the reductions by quotient digits from the top limb
// plus one, the right-to-left power, the one conditional subtraction of p and
// the comparisons with 1 and p - 1. Every faster form is tested against it.
#pragma once

#include "engine/witness_engine.hpp"
#include "reference/working_numbers.hpp"

namespace primi::reference {

// Whether the witness a (2 to 10^14 - 1) is a multiple of the candidate set
// up in w; only a candidate below 10^14 can be one.
bool referenceIsMultiple(const WorkingNumbers& w, double a);

// The power of a to d modulo p, then one subtraction of p where the value is
// above p: leaves x in w.accumulator[0..T] (0 above T, 0 <= x <= p once the
// power has made a step) and w.xTop. Needs w.accumulator[0..T] at 0.
void referencePower(WorkingNumbers& w, double a);

// The comparisons on what referencePower left: x = 1 or x = p - 1, then s
// squarings, each reduced, until one gives p - 1. Gives the verdict.
bool referenceChecks(WorkingNumbers& w);

// The whole witness test; a multiple of p passes. Needs w.accumulator[0..T]
// at 0 and leaves it for the caller to clear.
bool referenceWitnessPasses(WorkingNumbers& w, double a);

// The candidate set up in w, w.candidate[0..T] (p odd, 13 to 251 digits), in
// the witness engine's 64-bit words: c.p and c.words, then every other field
// by completeBinaryCandidate (the vector form only when withVectorForm); s
// is w.twoExponent.
void binaryFromLimbs(const WorkingNumbers& w, bool withVectorForm, BinaryCandidate& c);

}  // namespace primi::reference
