// The bash completions of completion/, run by the real bash with the helpers
// of the bash-completion package, in a directory holding a few files: what
// each offers for a command line typed up to the cursor.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

using testing_support::BinaryResult;
using testing_support::BinaryRun;
using testing_support::RunHexscrib;
using testing_support::TempDir;

constexpr const char* kBash = "/bin/bash";
constexpr const char* kBashCompletion = "/usr/share/bash-completion/bash_completion";

// Sources bash-completion and the completion file ($1), sets the COMP_
// variables for the line ($2) and its words (the rest), calls the function
// that `complete -p` names for the command, and prints COMPREPLY, one entry a
// line, then "nospace" or "space": whether it asked readline for no space
// after the word. compopt only works inside a real completion, so a stand-in
// records what it is asked.
constexpr const char* kDriver = R"(
BASH_COMPLETION_USER_FILE=/dev/null
source /usr/share/bash-completion/bash_completion || exit 90
source "$1" || exit 91
spacing=space
compopt() { [[ " $* " == *" -o nospace "* ]] && spacing=nospace; return 0; }
COMP_LINE=$2
COMP_POINT=${#COMP_LINE}
COMP_WORDS=("${@:3}")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
spec=$(complete -p "${COMP_WORDS[0]}") || exit 92
function=${spec##*-F }
function=${function%% *}
"$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}" "$spacing"
)";

// The words of a line as bash gives them to a completion: split at blanks,
// and at "=" (one of COMP_WORDBREAKS), which is a word of its own; the word
// under the cursor is empty only after a blank.
std::vector<std::string> CompletionWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : line) {
    if (c != ' ' && c != '=') {
      word += c;
      continue;
    }
    if (!word.empty()) words.push_back(word);
    word.clear();
    if (c == '=') words.emplace_back("=");
  }
  if (!word.empty() || line.ends_with(' ')) words.push_back(word);
  return words;
}

struct Offered {
  std::vector<std::string> words;  // sorted
  bool no_space = false;
};

struct CompletionCase {
  std::string line;  // typed up to the cursor
  std::vector<std::string> offered;
};

// All the files of the directory the cases run in; "--odd" shows where a word
// that begins with "-" is a file name, not an option.
const std::vector<std::string> kFiles = {"--odd", "alpha.txt", "apple.dbg", "beta.txt"};
const std::vector<std::string> kA = {"alpha.txt", "apple.dbg"};

const std::vector<CompletionCase> kCases = {
    // hexscrib: two file names, no options, nothing after.
    {"hexscrib a", kA},
    {"hexscrib ", kFiles},
    {"hexscrib -", {"--odd"}},
    {"hexscrib IN a", kA},
    {"hexscrib IN OUT ", {}},
    // hexscrib-check: -o FILE, --text, --help, --version; getopt_long takes
    // a long option cut short.
    {"hexscrib-check --o", {"--output="}},
    {"hexscrib-check -", {"--help", "--output=", "--text", "--version", "-o"}},
    {"hexscrib-check -o ", kFiles},
    {"hexscrib-check --output ", kFiles},
    {"hexscrib-check --output=", kFiles},
    {"hexscrib-check --output=a", kA},
    {"hexscrib-check --te", {"--text"}},
    {"hexscrib-check --out ", kFiles},
    {"hexscrib-check --out=a", kA},
    {"hexscrib-check --out OUT SCRIPT a", kA},
    {"hexscrib-check --output=OUT SCRIPT a", kA},
    {"hexscrib-check --output=OUT SCRIPT ORIGINAL ", {}},
    {"hexscrib-check -o OUT SCRIPT a", kA},
    {"hexscrib-check SCRIPT --text a", kA},
    {"hexscrib-check SCRIPT ORIGINAL ", {}},
    {"hexscrib-check --help ", {}},
    {"hexscrib-check --he ", {}},
    {"hexscrib-check SCRIPT --version ", {}},
    {"hexscrib-check -- -", {"--odd"}},
    {"hexscrib-check --text=", {}},
    // hexscrib-exact: -n NAME, --split, --text, --help, --version, cut short
    // too.
    {"hexscrib-exact --", {"--help", "--name=", "--split", "--text", "--version"}},
    {"hexscrib-exact --sp", {"--split"}},
    {"hexscrib-exact --n", {"--name="}},
    {"hexscrib-exact --split=", {}},
    {"hexscrib-exact --name ", {}},
    {"hexscrib-exact -n a", {}},
    {"hexscrib-exact --name=", {}},
    {"hexscrib-exact --na ", {}},
    {"hexscrib-exact --name=NAME a", kA},
    {"hexscrib-exact -n NAME a", kA},
    {"hexscrib-exact - a", kA},
    {"hexscrib-exact - OUT ", {}},
    {"hexscrib-exact --split FILE --text a", kA},
    {"hexscrib-exact --version ", {}},
    {"hexscrib-exact FILE --ver ", {}},
    {"hexscrib-exact -- -", {"--odd"}},
};

// What the completion of the program named by the line's first word offers,
// run in `directory`.
Offered Complete(const std::string& directory, const std::string& line) {
  const std::vector<std::string> words = CompletionWords(line);
  BinaryRun run;
  run.binary = kBash;
  run.directory = directory;
  run.arguments = {"--norc", "--noprofile", "-c", kDriver, "bash",
                   std::string(HEXSCRIB_SOURCE_DIR) + "/completion/" + words.front(), line};
  run.arguments.insert(run.arguments.end(), words.begin(), words.end());
  const BinaryResult result = RunHexscrib(run);
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(result.standard_error, "");

  Offered offered;
  std::istringstream lines(result.standard_output);
  for (std::string entry; std::getline(lines, entry);) offered.words.push_back(entry);
  if (offered.words.empty()) {
    ADD_FAILURE() << "no spacing line in: " << result.standard_output;
    return offered;
  }
  offered.no_space = offered.words.back() == "nospace";
  offered.words.pop_back();
  std::sort(offered.words.begin(), offered.words.end());
  return offered;
}

TEST(BashCompletion, CompletionWordsSplitAsBashDoes) {
  EXPECT_EQ(CompletionWords("hexscrib a"), (std::vector<std::string>{"hexscrib", "a"}));
  EXPECT_EQ(CompletionWords("hexscrib IN "), (std::vector<std::string>{"hexscrib", "IN", ""}));
  EXPECT_EQ(CompletionWords("x --output="), (std::vector<std::string>{"x", "--output", "="}));
  EXPECT_EQ(CompletionWords("x --output=a"), (std::vector<std::string>{"x", "--output", "=", "a"}));
}

TEST(BashCompletion, EachProgramOffersWhatItsCommandLineTakes) {
  if (access(kBash, X_OK) != 0) GTEST_SKIP() << kBash << " is missing";
  if (access(kBashCompletion, R_OK) != 0) GTEST_SKIP() << kBashCompletion << " is missing (package bash-completion)";
  TempDir dir;
  for (const std::string& name : kFiles) dir.WriteFile(name, "");

  for (const CompletionCase& c : kCases) {
    SCOPED_TRACE("the line \"" + c.line + "\"");
    const Offered offered = Complete(dir.path(), c.line);
    EXPECT_EQ(offered.words, c.offered);
    // A word that bash completes alone is followed by a space, but for an
    // option that ends in "=", whose value comes right after it.
    if (offered.words.size() == 1) {
      EXPECT_EQ(offered.no_space, offered.words[0].ends_with('='));
    }
  }
}

}  // namespace
