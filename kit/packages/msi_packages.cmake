# The Windows Installer packages of the kit, each
# "<name>|<payload>|<version>|<example>": msi-<name>.msi, of that version,
# around the payload's vdtunreg.exe (vdtunreg, recorder, exit-1, or
# fails-later: vdtunreg.exe with a program beside it that exits 1, run after
# it), from examples/wix/<example>.wxs with WiX 4 and later, or from
# <example>-wix3.wxs with wixl.  Each version 1.1.0 is the upgrade of the
# same example's 1.0.0.  For the build here (wixl) and for the
# build with WiX on Windows (wix_packages.cmake).  The names are those of
# ../names.cmake; the payloads are the build's own keys.
include(${CMAKE_CURRENT_LIST_DIR}/../names.cmake)
set(VDTUNREG_MSI_PACKAGES
  "${VDTUNREG_KIT_VDTUNREG}|vdtunreg|1.0.0|vardelmont"
  "${VDTUNREG_KIT_RECORDER}|recorder|1.0.0|vardelmont"
  "${VDTUNREG_KIT_EXIT_1}|exit-1|1.0.0|vardelmont"
  "${VDTUNREG_KIT_UPGRADE}|vdtunreg|1.1.0|vardelmont"
  "${VDTUNREG_KIT_FAILS_LATER}|fails-later|1.0.0|vardelmont"
  "${VDTUNREG_KIT_PER_USER}|vdtunreg|1.0.0|vardelmont-peruser"
  "${VDTUNREG_KIT_PER_USER}-1.1.0|vdtunreg|1.1.0|vardelmont-peruser")
