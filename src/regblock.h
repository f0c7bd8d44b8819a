// The register block shared by every video BIOS and mouse driver call of the
// program (defined in ega.cpp).
#pragma once
#include "regs.h"

extern REGS regs;
