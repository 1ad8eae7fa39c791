// The limits every layer shares: the start numbers the dialogue takes,
// where the small search hands over, and the range doubles hold exactly.
#pragma once

#include <cstdint>

namespace primi {

inline constexpr int kMaxStartDigits = 250;
inline constexpr int kSmallDigitLimit = 12;
// Every whole number below this one is held exactly in a double, and the
// small-number search steps and divides exactly below it.
inline constexpr double kExactWholeLimit = 9007199254740992.0;  // 2^53
// The same limit for the small-number search's integer arithmetic.
inline constexpr std::uint64_t kExactIntegerLimit = std::uint64_t{1} << 53;
static_assert(kExactWholeLimit == static_cast<double>(kExactIntegerLimit));

}  // namespace primi
