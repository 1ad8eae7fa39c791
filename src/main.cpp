#include "dialogue/dialogue.hpp"
#include "dialogue/terminal.hpp"

int main() {
  primi::SystemConsole system;
  return primi::runDialogue(system.console());
}
