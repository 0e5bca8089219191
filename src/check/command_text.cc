// The characters DEBUG treats alike in any command line.
#include "check/command_text.h"

namespace check {

bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

char UpperCase(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace check
