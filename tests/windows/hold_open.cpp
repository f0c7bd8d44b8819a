// hold_open FILE MS: opens FILE sharing nothing, prints "held" once it has
// it, keeps it open MS milliseconds and exits 0 (1 when it cannot open it).
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    HANDLE h = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 1;
    printf("held\n");
    fflush(stdout);
    Sleep(DWORD(_wtoi(argv[2])));
    CloseHandle(h);
    return 0;
}
