// Trial division by every odd number up to the square root: the
// straightforward verdict the small search is compared with.
#pragma once

namespace primi::reference {

// Whether x (odd, 3 <= x < 2^53) has an odd divisor d with 3 <= d <=
// floor(sqrt(x)): x / d for d = 3, 5, 7, ...
bool hasOddDivisor(double x);

}  // namespace primi::reference
