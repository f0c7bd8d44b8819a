// The installer file's payload table. This part of INSTALL calls no platform
// service, so that mkinstaller can link it.
#include "install_layout.h"

const filedata files[PAYLOAD_FILES] = {
    {"voodo2c.exe", 1624002UL},
    {"DATA\\keyboard.cok", 856UL},
    {"DATA\\64X48X8\\FONTS\\newbiggr.pix", 3068UL},
    {"DATA\\64X48X8\\FONTS\\newbiggr.txt", 78UL},
    {"DATA\\PIXELMAP\\smoke.pix", 4165UL},
    {"DATA\\RACES\\voodoo.txt", 986UL},
    {"Wrec3Dfx.bat", 46UL},
    {"wrec_FAQ.txt", 16730UL},
    {"3Dfx_FAQ.txt", 5924UL},
    {"Wrec_FAQ.htm", 19763UL},
};
