#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "terminal/terminal.hpp"

namespace primi {
namespace {

// The local time of day worked out afresh from the system clock.
double localTimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
         static_cast<double>(now.tv_nsec / 10'000'000) / 100.0;
}

// Every reading lies between the local times worked out just before and just
// after it, also when the whole second changes between two readings (the test
// waits for one such change, at most a second). The clock may be the coarse
// one, which lags the fine one by less than its tick, at most a hundredth:
// its reading in hundredths is at most one below the fine clock's.
TEST(SystemClockTest, ReadingsFollowTheLocalTimeAcrossAWholeSecond) {
  SystemClock clock;
  double first = -1;
  for (int i = 0; i < 1500; ++i) {
    const double before = localTimeOfDay();
    const double reading = clock.timeOfDay();
    const double after = localTimeOfDay();
    if (after < before) continue;  // midnight passed
    ASSERT_LE(before - 0.01 - 1e-9, reading);
    ASSERT_LE(reading, after);
    if (first < 0) first = reading;
    if (std::floor(reading) != std::floor(first)) return;
    usleep(1000);
  }
  FAIL() << "no change of the whole second seen";
}

}  // namespace
}  // namespace primi
