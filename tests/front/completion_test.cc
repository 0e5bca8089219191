// The bash completions of completion/, run by the real bash with the helpers
// of the bash-completion package, in a directory holding a few files: what
// each offers for a command line typed up to the cursor.
#include <fcntl.h>
#include <glob.h>
#include <stdlib.h>
#include <sys/stat.h>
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
// and at "=" and ":" (two of COMP_WORDBREAKS), each a word of its own; the
// word under the cursor is empty only after a blank.
std::vector<std::string> CompletionWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : line) {
    if (c != ' ' && c != '=' && c != ':') {
      word += c;
      continue;
    }
    if (!word.empty()) words.push_back(word);
    word.clear();
    if (c != ' ') words.emplace_back(1, c);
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
// hexscrib-send: its options, its speeds, and the TCP forms of LINE.
const std::vector<std::string> kSendOptions = {"--baud=",   "--fast",   "--help", "--name=",  "--port-base=",
                                               "--replace", "--rtscts", "--stay", "--version"};
const std::vector<std::string> kSpeeds = {"115200", "1200", "19200", "230400", "2400", "300", "38400",
                                          "460800", "4800", "57600", "600", "921600", "9600"};
const std::vector<std::string> kTcp = {"tcp-listen:", "tcp:"};
// hexscrib-fetch: the options of hexscrib-send but --name and --replace.
const std::vector<std::string> kFetchOptions = {"--baud=", "--help", "--rtscts", "--stay", "--version"};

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
    // hexscrib-send: -n NAME, -b N, --rtscts, --replace, --stay, --help,
    // --version; FILE a file, LINE a device or a TCP form, nothing after.
    {"hexscrib-send --", kSendOptions},
    {"hexscrib-send -", {"--baud=", "--fast", "--help", "--name=", "--port-base=", "--replace", "--rtscts", "--stay",
                         "--version", "-b", "-n"}},
    {"hexscrib-send --port-base ", {"2E8", "2F8", "3E8", "3F8"}},
    {"hexscrib-send --fast --port-base 2", {"2E8", "2F8"}},
    {"hexscrib-send --r", {"--replace", "--rtscts"}},
    {"hexscrib-send --rep", {"--replace"}},
    {"hexscrib-send --b", {"--baud="}},
    {"hexscrib-send --stay=", {}},
    {"hexscrib-send --name ", {}},
    {"hexscrib-send -n a", {}},
    {"hexscrib-send --name=", {}},
    {"hexscrib-send --baud=", kSpeeds},
    {"hexscrib-send --baud=11", {"115200"}},
    {"hexscrib-send -b ", kSpeeds},
    {"hexscrib-send -b 96", {"9600"}},
    {"hexscrib-send --ba 2", {"230400", "2400"}},
    {"hexscrib-send --ba=3", {"300", "38400"}},
    {"hexscrib-send a", kA},
    {"hexscrib-send -b 9600 a", kA},
    {"hexscrib-send --baud 9600 --na NAME a", kA},
    {"hexscrib-send --rtscts --stay a", kA},
    {"hexscrib-send FILE t", kTcp},
    {"hexscrib-send FILE tcp", kTcp},
    {"hexscrib-send FILE tcp-", {"tcp-listen:"}},
    {"hexscrib-send FILE a", {}},
    {"hexscrib-send FILE tcp:", {}},
    {"hexscrib-send FILE tcp:localhost:", {}},
    {"hexscrib-send FILE tcp-listen:5", {}},
    {"hexscrib-send a:b t", kTcp},
    {"hexscrib-send - t", kTcp},
    {"hexscrib-send -n NAME - t", kTcp},
    {"hexscrib-send -b 115200 FILE t", kTcp},
    {"hexscrib-send --baud=115200 FILE t", kTcp},
    {"hexscrib-send FILE --replace t", kTcp},
    {"hexscrib-send FILE LINE ", {}},
    {"hexscrib-send FILE tcp:localhost:5000 ", {}},
    {"hexscrib-send FILE LINE --st", {"--stay"}},
    {"hexscrib-send --help ", {}},
    {"hexscrib-send FILE --ver ", {}},
    {"hexscrib-send -- -", {"--odd"}},
    {"hexscrib-send -- FILE t", kTcp},
    // hexscrib-fetch: -b N, --rtscts, --stay, --help, --version; LINE first
    // (a device or a TCP form, whose colons stay in the word and count as
    // one operand), DOSNAME with nothing to offer, FILE a file, nothing after.
    {"hexscrib-fetch --", kFetchOptions},
    {"hexscrib-fetch -", {"--baud=", "--help", "--rtscts", "--stay", "--version", "-b"}},
    {"hexscrib-fetch --r", {"--rtscts"}},
    {"hexscrib-fetch --s", {"--stay"}},
    {"hexscrib-fetch --b", {"--baud="}},
    {"hexscrib-fetch --n", {}},
    {"hexscrib-fetch --rtscts=", {}},
    {"hexscrib-fetch --baud=", kSpeeds},
    {"hexscrib-fetch -b ", kSpeeds},
    {"hexscrib-fetch --ba 2", {"230400", "2400"}},
    {"hexscrib-fetch --ba=3", {"300", "38400"}},
    {"hexscrib-fetch t", kTcp},
    {"hexscrib-fetch tcp-", {"tcp-listen:"}},
    {"hexscrib-fetch a", {}},
    {"hexscrib-fetch tcp:", {}},
    {"hexscrib-fetch tcp:localhost:", {}},
    {"hexscrib-fetch tcp-listen:5", {}},
    {"hexscrib-fetch -b 9600 t", kTcp},
    {"hexscrib-fetch --baud=9600 t", kTcp},
    {"hexscrib-fetch --baud 9600 --rt --stay t", kTcp},
    {"hexscrib-fetch LINE ", {}},
    {"hexscrib-fetch LINE a", {}},
    {"hexscrib-fetch LINE A:", {}},
    {"hexscrib-fetch LINE -b 9600 ", {}},
    {"hexscrib-fetch tcp:localhost:5000 ", {}},
    {"hexscrib-fetch tcp-listen:5000 ", {}},
    {"hexscrib-fetch LINE NAME ", kFiles},
    {"hexscrib-fetch LINE NAME a", kA},
    {"hexscrib-fetch LINE A:\\DATA\\X.TXT a", kA},
    {"hexscrib-fetch LINE A:X.TXT a", kA},
    {"hexscrib-fetch tcp:localhost:5000 NAME a", kA},
    {"hexscrib-fetch tcp-listen:5000 NAME a", kA},
    {"hexscrib-fetch -b 115200 LINE NAME a", kA},
    {"hexscrib-fetch --baud=115200 LINE NAME a", kA},
    {"hexscrib-fetch LINE --stay NAME a", kA},
    {"hexscrib-fetch LINE NAME --st", {"--stay"}},
    {"hexscrib-fetch LINE NAME FILE ", {}},
    {"hexscrib-fetch LINE NAME - ", {}},
    {"hexscrib-fetch tcp:localhost:5000 A:X.TXT FILE ", {}},
    {"hexscrib-fetch --help ", {}},
    {"hexscrib-fetch LINE --ver ", {}},
    {"hexscrib-fetch -- -", {}},
    {"hexscrib-fetch -- LINE NAME -", {"--odd"}},
    {"hexscrib-fetch -- t", kTcp},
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
  EXPECT_EQ(CompletionWords("x F tcp:h:5"), (std::vector<std::string>{"x", "F", "tcp", ":", "h", ":", "5"}));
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
    // option that ends in "=", whose value comes right after it, and a TCP
    // form of LINE, whose host or port does.
    if (offered.words.size() == 1) {
      EXPECT_EQ(offered.no_space, offered.words[0].ends_with('=') || offered.words[0].ends_with(':'));
    }
  }
}

// The character devices that match a pattern, sorted.
std::vector<std::string> DevicesMatching(const char* pattern) {
  std::vector<std::string> devices;
  glob_t found{};
  if (glob(pattern, 0, nullptr, &found) == 0) {
    for (size_t i = 0; i < found.gl_pathc; ++i) {
      struct stat status{};
      if (stat(found.gl_pathv[i], &status) == 0 && S_ISCHR(status.st_mode)) devices.emplace_back(found.gl_pathv[i]);
    }
  }
  globfree(&found);
  std::sort(devices.begin(), devices.end());
  return devices;
}

// LINE, hexscrib-send's second operand and hexscrib-fetch's first: the
// serial devices there are, and the terminals of /dev/pts (here one the test
// opens; others come and go as tests run), never the multiplexer
// /dev/pts/ptmx and never a file.
TEST(BashCompletion, SendAndFetchOfferTheTerminalsThereAreAsLine) {
  if (access(kBash, X_OK) != 0) GTEST_SKIP() << kBash << " is missing";
  if (access(kBashCompletion, R_OK) != 0) GTEST_SKIP() << kBashCompletion << " is missing (package bash-completion)";
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname(master) == nullptr) {
    GTEST_SKIP() << "no pseudo-terminal can be opened here";
  }
  const std::string terminal = ptsname(master);
  ASSERT_TRUE(terminal.starts_with("/dev/pts/")) << terminal;
  TempDir dir;
  for (const std::string& name : kFiles) dir.WriteFile(name, "");

  std::vector<std::string> serial;
  for (const char* pattern : {"/dev/ttyS*", "/dev/ttyUSB*", "/dev/ttyACM*"}) {
    for (std::string& device : DevicesMatching(pattern)) serial.push_back(std::move(device));
  }
  std::sort(serial.begin(), serial.end());

  // Each program's command line up to its LINE.
  for (const std::string before_line : {"hexscrib-send FILE ", "hexscrib-fetch ", "hexscrib-fetch -b 9600 "}) {
    SCOPED_TRACE("LINE after \"" + before_line + "\"");
    EXPECT_EQ(Complete(dir.path(), before_line + "/dev/tty").words, serial);

    const Offered pts = Complete(dir.path(), before_line + "/dev/pts/");
    EXPECT_NE(std::find(pts.words.begin(), pts.words.end(), terminal), pts.words.end());
    EXPECT_EQ(std::find(pts.words.begin(), pts.words.end(), "/dev/pts/ptmx"), pts.words.end());
    for (const std::string& word : pts.words) EXPECT_TRUE(word.starts_with("/dev/pts/")) << word;

    const Offered alone = Complete(dir.path(), before_line + terminal);
    EXPECT_EQ(alone.words, std::vector<std::string>{terminal});
    EXPECT_FALSE(alone.no_space);

    const Offered any = Complete(dir.path(), before_line);
    for (const std::string& word : kTcp) {
      EXPECT_NE(std::find(any.words.begin(), any.words.end(), word), any.words.end()) << word;
    }
    EXPECT_NE(std::find(any.words.begin(), any.words.end(), terminal), any.words.end());
    for (const std::string& word : any.words) {
      EXPECT_TRUE(word.starts_with("/dev/") || word.starts_with("tcp")) << word;
    }
  }

  // After hexscrib-fetch's LINE comes DOSNAME, a name on DOS: no device and
  // no file is offered for it.
  EXPECT_EQ(Complete(dir.path(), "hexscrib-fetch " + terminal + " ").words, std::vector<std::string>{});
  close(master);
}

}  // namespace
