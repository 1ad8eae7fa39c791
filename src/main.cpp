#include "dialogue/dialogue.hpp"
#include "platform/cpu_features.hpp"
#include "terminal/terminal.hpp"

int main() {
  const primi::CpuFeatures cpu = primi::readCpuFeatures();
  primi::SystemConsole system;
  return primi::runDialogue(system.console(), cpu);
}
