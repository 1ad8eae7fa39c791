#include <cstdio>
#include <cstring>

#include "console/console.hpp"
#include "dialogue/dialogue.hpp"
#include "platform/cpu_features.hpp"
#include "terminal/terminal.hpp"

namespace {

constexpr int kExitScreenLost = 1;

}  // namespace

int main() {
  const primi::CpuFeatures cpu = primi::readCpuFeatures();
  try {
    primi::SystemConsole system;
    const int status = primi::runDialogue(system.console(), cpu);
    system.flush();
    return status;
  } catch (const primi::ScreenLost& lost) {
    // The console is gone by now, and with it the terminal's modes: the
    // message comes on a terminal put back.
    std::fprintf(stderr, "primi: %s\n", std::strerror(lost.error()));
    return kExitScreenLost;
  }
}
