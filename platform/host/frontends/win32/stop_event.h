// The event that a stop from the console (Ctrl+C, Ctrl+Break, a closed
// console) sets, so that a sleep of the real-time front-end ends at once.
#pragma once
#include <windows.h>

namespace host {

HANDLE stop_event();

}  // namespace host
