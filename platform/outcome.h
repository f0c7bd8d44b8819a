// How the installation ended, for a platform that wants to know: the result
// code that the result screen reports (0 success, 1 installer file not
// opened, 2 error unpacking, 3 error creating a file, 5 ended by the user).
#pragma once
#include <stdint.h>

void report_result(int16_t t);
