#include "main.h"
// Stub: to be written.
int self_check_passes(void) { return 0; }
int main(void) { return 1; }
