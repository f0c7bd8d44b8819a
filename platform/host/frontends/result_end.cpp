#include "result_end.h"

#include "pc.h"

namespace host {

namespace {

// How the installation ended, by the result code that the program reported.
std::string how_it_ended(int result) {
    switch (result) {
        case 0: return "the installation completed";
        case 1: return "the installation was aborted: the installer could not open its own file";
        case 2: return "the installation was aborted: error unpacking the installation files";
        case 3: return "the installation was aborted: error creating a file in the game directory";
        case 5: return "the installation was ended by the user, before any file was installed";
        default: return "the installation was aborted (result code " + std::to_string(result) + ")";
    }
}

}  // namespace

std::string result_screen_end(const std::string& what) {
    return what + " at the result screen; " + how_it_ended(reported_result()) + ".";
}

}  // namespace host
