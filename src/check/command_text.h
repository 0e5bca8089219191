// Blanks and letter case in DEBUG's command lines, for the files of the model
// of DEBUG alone (debug_model.cc and the files it is made of).
#pragma once

#include <string_view>

namespace check {

// A blank or a tab: what parts the words of a command.
bool IsBlank(char ch);
// ASCII letters only, as DEBUG takes its commands.
char UpperCase(char ch);
std::string_view TrimBlanks(std::string_view text);

}  // namespace check
