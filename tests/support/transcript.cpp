#include "support/transcript.hpp"

namespace primi::testing {

namespace {

constexpr int kColumns = 80;

bool startsCharacter(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

}  // namespace

Transcript& Transcript::row(std::string_view line) {
  int column = 0;
  for (char byte : line) {
    if (startsCharacter(byte)) {
      if (column == kColumns) {
        text_ += '\n';
        column = 0;
      }
      ++column;
    }
    text_ += byte;
  }
  text_ += '\n';
  return *this;
}

Transcript& Transcript::banner() {
  return row("calcolo di numeri PRIMI di qualsiasi grandezza (aventi sino a un massimo di 250 "
             "cifre) a partire da un numero INIZIALE N scelto a piacere maggiore di 2")
      .emptyRow();
}

Transcript& Transcript::startPrompt(std::string_view reply) {
  return row("introduci il numero iniziale N : " + std::string(reply));
}

Transcript& Transcript::digitCount(int digits) {
  return row("cifre di N: " + std::to_string(digits) + " ").emptyRow();
}

Transcript& Transcript::countPrompt(std::string_view reply) {
  return row("quanti PRIMI a partire da N vuoi? " + std::string(reply));
}

Transcript& Transcript::smallResult(int count, long long prime) {
  return row(" " + std::to_string(count) + " )   " + std::to_string(prime) + "  è PRIMO");
}

Transcript& Transcript::largeResult(int count, std::string_view prime) {
  return row(" " + std::to_string(count) + " )  p = " + std::string(prime) + " è PRIMO");
}

Transcript& Transcript::closing(std::string_view seconds, std::string_view answer) {
  return emptyRow()
      .row("tempo di calcolo: " + std::string(seconds) + " secondi")
      .emptyRow()
      .emptyRow()
      .question(answer);
}

Transcript& Transcript::question(std::string_view answer) {
  return row("se vuoi  un altro elenco  scrivi S e quindi premi il tasto Invio")
      .row("se vuoi uscire devi premere solo il tasto Invio")
      .row(" ? " + std::string(answer));
}

}  // namespace primi::testing
