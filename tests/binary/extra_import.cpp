// Linked into a wrong copy of vdtunreg.exe: one import more, a function
// that reads the environment, called before main().
#include <windows.h>

static const DWORD length = GetEnvironmentVariableA("VDTUNREG", nullptr, 0);
