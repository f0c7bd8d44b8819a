// The program's entry point: the self-check and the run sequence.
#pragma once

// The length check of the installer's own file: 1 when it passes.
int self_check_passes(void);
