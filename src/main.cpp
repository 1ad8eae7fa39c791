#include "dialogue/dialogue.hpp"
#include "dialogue/terminal.hpp"
#include "platform/cpu_features.hpp"

int main() {
  const primi::CpuFeatures cpu = primi::readCpuFeatures();
  primi::SystemConsole system;
  return primi::runDialogue(system.console(), cpu);
}
