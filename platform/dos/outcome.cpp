// DOS keeps no record of the result: the program ends with exit code 0 after
// every graphical run.
#include "../outcome.h"

void report_result(int16_t) {}
