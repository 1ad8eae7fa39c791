#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "dialogue/dialogue.hpp"
#include "platform/cpu_features.hpp"
#include "terminal/terminal.hpp"

namespace {

constexpr int kExitNormal = 0;
constexpr int kExitScreenLost = 1;
constexpr int kExitBadArgument = 2;

// In code page 437, as every text of the program; at most 80 columns a row.
constexpr std::string_view kHelp =
    "Uso: primi [--help | --version]\n"
    "\n"
    "Elenca i numeri PRIMI a partire da un numero iniziale N di al massimo 250\n"
    "cifre: chiede N e quanti primi vuoi, li scrive uno per riga con il tempo di\n"
    "calcolo, poi chiede se fare un altro elenco. Sino a 12 cifre la ricerca \x8A\n"
    "esatta; oltre, un numero \x8A PRIMO se supera il test di primo probabile forte\n"
    "con 25 basi scelte a caso.\n"
    "\n"
    "Le risposte si scrivono alla tastiera, oppure vengono una per riga da una pipe\n"
    "o da un file:  printf '100\\n3\\n\\n' | primi\n"
    "Alla tastiera: Sinistra, Destra, Home, Fine, Backspace, Canc, Ctrl-U/W/K\n"
    "correggono la risposta, Su e Gi\x97 richiamano le precedenti, Ctrl-D esce;\n"
    "Ctrl-C durante un elenco lo ferma, a una domanda esce.\n"
    "\n"
    "  --help     mostra questo aiuto ed esce\n"
    "  --version  mostra la versione ed esce\n"
    "\n"
    "Stato di uscita: 0 alla fine del dialogo (nessun altro elenco, o fine delle\n"
    "risposte), 1 se l'output non si pu\x95 scrivere, 2 per un argomento non valido,\n"
    "128+n se terminato dal segnale n (130 con Ctrl-C a una domanda).\n"
    "\n"
    "Il resto nella pagina di manuale: man primi\n";

constexpr std::string_view kVersion = "primi " PRIMI_VERSION "\n";

// Refuses argument[0..n-1] in one row of the standard error, its control
// characters shown as "?" so that the row stays one.
void refuseArgument(std::string_view reason, std::string_view argument) {
  std::string shown(argument);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  std::fprintf(stderr, "primi: %.*s '%s' (primi --help per l'uso)\n",
               static_cast<int>(reason.size()), reason.data(), shown.c_str());
}

// The command line argv[0..argc-1]: nothing when it holds no argument and the
// dialogue is to run; otherwise the exit status, after --help or --version
// has been written to the standard output or any other argument refused.
std::optional<int> answerArguments(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  const std::string_view first = argv[1];
  const bool known = first == "--help" || first == "--version";
  if (!known) {
    refuseArgument("argomento non valido", first);
    return kExitBadArgument;
  }
  if (argc > 2) {
    refuseArgument("argomento di troppo", argv[2]);
    return kExitBadArgument;
  }
  try {
    primi::StandardOutput output(STDOUT_FILENO);
    output.write(first == "--help" ? kHelp : kVersion);
    output.flush();
  } catch (const primi::ScreenLost& lost) {
    std::fprintf(stderr, "primi: %s\n", std::strerror(lost.error()));
    return kExitScreenLost;
  }
  return kExitNormal;
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> status = answerArguments(argc, argv)) return *status;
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
