/* The do-nothing program that vdtunreg.exe is measured against. */
int
main(void)
{
	return 0;
}
