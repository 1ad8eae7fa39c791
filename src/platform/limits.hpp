// The limits every layer shares: the start numbers the dialogue takes,
// where the small search hands over, and the range doubles hold exactly.
#pragma once

namespace primi {

inline constexpr int kMaxStartDigits = 250;
inline constexpr int kSmallDigitLimit = 12;
// Every whole number below this one is held exactly in a double, and the
// small-number search steps and divides exactly below it.
inline constexpr double kExactWholeLimit = 9007199254740992.0;  // 2^53

}  // namespace primi
