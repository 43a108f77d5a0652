# The names that the kit's C++ and its CMake share, each written once here:
# the C++ side has them as the constants of kit_names.h, which
# kit/common/kit_names.h.in makes of them.
#
# Where the recorder in vdtunreg.exe's place writes what it saw of its start.
set(VDTUNREG_KIT_RECORD_FILE "C:\\vdtunreg-record.txt")
# Where the NSIS test build's uninstaller writes what it saw of vdtunreg.exe.
set(VDTUNREG_KIT_RUN_FILE "C:\\vdtunreg-run.txt")
# The Windows Installer package whose removal fails after vdtunreg.exe has
# run (msi-<this>.msi), and the program beside vdtunreg.exe in it that
# exits 1 and fails it (<this>.exe) ...
set(VDTUNREG_KIT_FAILS_LATER "fails-later")
# ... and the custom action that package runs that program by.
set(VDTUNREG_KIT_FAILS_LATER_ACTION "FailsLater")
# Why the standard user's cases are skipped under Wine, as the report says
# it and the Wine tests look for it.
set(VDTUNREG_KIT_ONE_USER "Wine has one user")
# The value that marks each key a kit program makes, and its text.
set(VDTUNREG_KIT_MARK_NAME "vdtunreg-conformance")
set(VDTUNREG_KIT_MARK_TEXT "made by vdtunreg-conformance, which removes it")
# The kit's packages by the variant in each file's name (nsis-<variant>-
# setup.exe, msi-<variant>.msi, inno-<variant>-setup.exe): kit/packages
# builds them under these names, and the cases ask for them by them.
# Around vdtunreg.exe itself, and around the recorder in its place.
set(VDTUNREG_KIT_VDTUNREG "vdtunreg")
set(VDTUNREG_KIT_RECORDER "recorder")
# The Windows Installer package around a program that exits 1, its newer
# version to upgrade to, and the per-user package.
set(VDTUNREG_KIT_EXIT_1 "exit-1")
set(VDTUNREG_KIT_UPGRADE "vdtunreg-1.1.0")
set(VDTUNREG_KIT_PER_USER "peruser-vdtunreg")
# NSIS and Inno Setup removing the registration by their own flags.
set(VDTUNREG_KIT_OWN_REMOVAL "own-removal")
set(VDTUNREG_KIT_OWN_REMOVAL_IFEMPTY "own-removal-ifempty")
# The Windows Installer example's post-check, beside the packages.
set(VDTUNREG_KIT_POST_CHECK "vardelmont-removal-check.cmd")
