// Where the program finds its installer file. It opens 3DfxWrec.exe in its
// current DOS directory, so the launcher makes current the directory that
// holds the named file under that DOS name: the mapped drive whose folder
// holds it, else A: mapped onto its folder, else A: mapped onto a private
// scratch folder that holds it (linked, or copied) as 3DfxWrec.exe.
#pragma once
#include <string>
#include <vector>

namespace host {

struct MappedDrive {
    char letter;
    std::string dir;
    bool read_only = false;  // every change on it fails, as on a CD
    std::string where;       // "FILE:LINE: " of the line that maps it; "" on the command line
};

// The installer file when none is named: 3DfxWrec.exe in the working
// directory, else the one that an installed build of the patch ships beside
// the launcher in ../share/3dfxwrec/; "3DfxWrec.exe" when neither is there.
std::string default_installer_path();

// Makes a DOS directory that holds `installer` as 3DfxWrec.exe current.
// False with a sentence when it cannot (A: is taken and the file lies outside
// every mapped drive, or no scratch folder can be made).
bool place_installer(const std::string& installer, const std::vector<MappedDrive>& drives,
                     std::string* error);

// Removes the scratch folder, if one was made.
void remove_installer_scratch();

// The host folder that a scratch copy or link lives in, "" when none was needed.
const std::string& installer_scratch_folder();

}  // namespace host
