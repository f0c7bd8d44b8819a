// --demo: the stand-in installer on a fresh copy of the demo drive, which the
// build lays out in build/demo and an installed prefix keeps in
// share/3dfxwrec/demo.
#pragma once
#include <string>

namespace host {

// Copies the demo (the installer file and C/) into a new scratch folder and
// returns that folder; false with a sentence when no demo is found or the copy fails.
bool copy_demo_drive(std::string* folder, std::string* error);

// Removes the scratch copy, if one was made.
void remove_demo_copy();

}  // namespace host
