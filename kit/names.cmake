# The names that the kit's C++ and its CMake share, each written once here:
# the C++ side has them as the constants of kit_names.h, which
# kit/common/kit_names.h.in makes of them.
#
# Where the recorder in vdtunreg.exe's place writes what it saw of its start.
set(VDTUNREG_KIT_RECORD_FILE "C:\\vdtunreg-record.txt")
# Where the NSIS test build's uninstaller writes what it saw of vdtunreg.exe.
set(VDTUNREG_KIT_RUN_FILE "C:\\vdtunreg-run.txt")
# The program beside vdtunreg.exe in the msi-fails-later package that exits
# 1, run after it.
set(VDTUNREG_KIT_FAILS_LATER "fails-later.exe")
# ... and the custom action that package runs it by.
set(VDTUNREG_KIT_FAILS_LATER_ACTION "FailsLater")
# The value that marks each key a kit program makes, and its text.
set(VDTUNREG_KIT_MARK_NAME "vdtunreg-conformance")
set(VDTUNREG_KIT_MARK_TEXT "made by vdtunreg-conformance, which removes it")
