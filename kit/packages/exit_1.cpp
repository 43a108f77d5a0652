// Stands in for vdtunreg.exe in a package whose removal must fail: Windows
// Installer stops a removal whose checked custom action exits non-zero.
int
main()
{
	return 1;
}
