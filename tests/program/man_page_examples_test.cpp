// Every example of the man page, run through a pipe: its words are in the
// page, and the program does what they say.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/program.hpp"
#include "support/transcript.hpp"

namespace primi {
namespace {

using testing::kBelowTwo;
using testing::kNotInFull;

struct Example {
  const char* inPage;  // as the page's source writes it
  std::string script;
  std::vector<std::string> shown;  // rows of the screen, in this order
  std::string notShown;            // a row that must not follow them
};

std::string manPage() {
  std::ifstream page(PRIMI_MAN_PAGE);
  std::ostringstream text;
  text << page.rdbuf();
  return text.str();
}

TEST(ManPageExamplesTest, EveryExampleDoesWhatThePageSays) {
  const std::vector<Example> examples = {
      {"printf \\(aq100\\(rsn3\\(rsn\\(rsn\\(aq | primi",
       "100\n3\n\n",
       {" 1 )   101  è PRIMO", " 3 )   107  è PRIMO", " ? "},
       " 4 )"},
      {"fractions too (2.5 lists three", "100\n2.5\nn\n", {" 3 )   107  è PRIMO", " ? n"}, " 4 )"},
      {"\\ 1 )   101  \\(`e PRIMO", "100\n1\nn\n", {" 1 )   101  è PRIMO"}, ""},
      {"\\ 1 )  p = 1000000000039 \\(`e PRIMO",
       "1000000000000\n1\nn\n",
       {" 1 )  p = 1000000000039 è PRIMO"},
       ""},
      {"starts from 1000 and lists 1009 first", "1e3\n1\nn\n", {" 1 )   1009  è PRIMO"}, ""},
      {"rewritten to 1e3;", "1e2\n1\nn\n", {" 1 )   1009  è PRIMO"}, ""},
      {"starts from 150 and lists 149 first", "15e1\n1\nn\n", {" 1 )   149  è PRIMO"}, ""},
      {"is below 2.", "1e-3\n", {kBelowTwo}, ""},
      {"rewritten to 2.7) or is 2\\(ha53 or more", "2.5\n", {kNotInFull}, ""},
      {".RB ( 1e20 ),", "1e20\n", {kNotInFull}, ""},
      {".RB ( 10000000000e3 ),", "10000000000e3\n", {"cifre di N: 13 ", kNotInFull}, ""},
      {"12a is rewritten to 121, which lists", "12a\n1\nn\n", {" 1 )   127  è PRIMO"}, ""},
      {"The start number 2 (typed as exactly that)",
       "2\n2\nn\n",
       {" 1 )   2  è PRIMO ", " 2 )   3  è PRIMO"},
       ""},
      {"7, 8 becomes 9", "28\n1\nn\n", {" 1 )   29  è PRIMO"}, ""},
      {"so a count of 1, NUL, 00 is no number",
       std::string("100\n1\0 00\n1\nn\n", 14),
       {"quanti PRIMI a partire da N vuoi? 1\u2400 00", "", "Redo from start"},
       ""},
  };
  const std::string page = manPage();
  ASSERT_FALSE(page.empty()) << PRIMI_MAN_PAGE;
  for (const Example& e : examples) {
    SCOPED_TRACE(e.inPage);
    EXPECT_NE(page.find(e.inPage), std::string::npos) << "not in the man page";
    const testing::ProgramRun run = testing::runProgram(e.script);
    EXPECT_EQ(run.status, 0);
    std::size_t at = 0;
    for (const std::string& row : e.shown) {
      const std::size_t found = run.screen.find("\n" + row, at);
      ASSERT_NE(found, std::string::npos) << row << "\n" << run.screen;
      at = found + row.size() + 1;
    }
    if (!e.notShown.empty()) {
      EXPECT_EQ(run.screen.find("\n" + e.notShown, at), std::string::npos) << run.screen;
    }
  }
}

}  // namespace
}  // namespace primi
