// vdtunreg: remove the ".vdt" document type's registration from
// HKEY_CLASSES_ROOT.
//
// Uninstallers run this as one step of removing the product.  It takes no
// arguments, prints nothing and always exits 0: a registration that is
// already gone, or that someone else has extended, is not a reason to abort
// the rest of an uninstall.
#include <windows.h>

static const char ExtensionKeyPath[] = ".vdt";

// Deepest key first: RegDeleteKeyA refuses a key that still has subkeys.
// The walk ends at the first key that is not deleted, so a key that holds
// something we did not put there (another verb under "shell", say), or that
// we may not delete, keeps every key above it.
static const char *const ClassKeyChain[] = {
	"Vardelmont.Document\\shell\\open\\command",
	"Vardelmont.Document\\shell\\open",
	"Vardelmont.Document\\shell",
	"Vardelmont.Document",
};

int
main()
{
	// The extension is removed whatever happens to the class.
	RegDeleteKeyA(HKEY_CLASSES_ROOT, ExtensionKeyPath);

	for (const char *path : ClassKeyChain)
		if (RegDeleteKeyA(HKEY_CLASSES_ROOT, path) != ERROR_SUCCESS)
			break;

	return 0;
}
