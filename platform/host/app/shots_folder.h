// Where the window's screenshots go when --shots names no folder.
#pragma once
#include <string>

namespace host {

// The user's pictures folder plus /3dfxwrec: what `xdg-user-dir PICTURES`
// prints when that command is there, succeeds and names more than $HOME
// itself (as it does without user-dirs.dirs), else $HOME/Pictures; ""
// (the working directory) when neither is known.
std::string default_shots_folder();

}  // namespace host
