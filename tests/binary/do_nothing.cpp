// The do-nothing program that vdtunreg.exe is measured against.
int
main()
{
	return 0;
}
