// One RegDeleteKeyA call, of a key that is never there: what any program
// that deletes a registry key pays at the least.
#include <windows.h>

int
main()
{
	RegDeleteKeyA(HKEY_CLASSES_ROOT, "vdtunreg.bench.absent");
	return 0;
}
