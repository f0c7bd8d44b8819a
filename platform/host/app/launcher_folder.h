// Where the running launcher lies, so that what it ships beside itself (the
// window module, the demo) is found wherever the build folder or the prefix
// was moved.
#pragma once
#include <string>

namespace host {

// The running launcher's own file (through /proc/self/exe), or "".
std::string launcher_file();

// The folder that holds it, or "".
std::string launcher_folder();

}  // namespace host
