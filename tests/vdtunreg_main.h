// The program's entry point, as its build for this host names it.
#ifndef VDTUNREG_TESTS_VDTUNREG_MAIN_H
#define VDTUNREG_TESTS_VDTUNREG_MAIN_H

int vdtunreg_main();

#endif
