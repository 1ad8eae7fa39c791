// The screen a dialogue is expected to leave, built row by row from the texts
// the user sees (UTF-8, as the terminal shows them).
#pragma once

#include <string>
#include <string_view>

namespace primi::testing {

// The refusals of a start below 2 and of a start not written in full.
inline constexpr char kBelowTwo[] = "il numero inziale N deve essere maggiore di 1";
inline constexpr char kNotInFull[] = "N deve essere scritto per esteso con le sole cifre da 0 a 9";

class Transcript {
 public:
  // One line of output; a line longer than the screen's 80 columns continues
  // on the rows below, and one of exactly 80 leaves no empty row.
  Transcript& row(std::string_view line);
  Transcript& emptyRow() { return row(""); }

  // The two banner rows and the empty row below them.
  Transcript& banner();
  Transcript& startPrompt(std::string_view reply);
  // "cifre di N: <digits> " and the empty row below it.
  Transcript& digitCount(int digits);
  Transcript& countPrompt(std::string_view reply);
  // " <count> )   <prime>  è PRIMO", the result line of the small search.
  Transcript& smallResult(int count, long long prime);
  // " <count> )  p = <prime> è PRIMO", the result line of the large search.
  Transcript& largeResult(int count, std::string_view prime);
  // The empty row, "tempo di calcolo: <seconds> secondi", the two empty rows
  // and the closing question with its answer.
  Transcript& closing(std::string_view seconds, std::string_view answer);
  // The closing question with its answer alone.
  Transcript& question(std::string_view answer);

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace primi::testing
