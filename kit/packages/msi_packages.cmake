# The Windows Installer packages of the kit, each
# "<name>|<payload>|<version>|<example>": msi-<name>.msi, of that version,
# around the payload's vdtunreg.exe (vdtunreg, recorder, exit-1, or
# fails-later: vdtunreg.exe with a program beside it that exits 1, run after
# it), from examples/wix/<example>.wxs with WiX 4 and later, or from
# <example>-wix3.wxs with wixl.  For the build here (wixl) and for the
# build with WiX on Windows (wix_packages.cmake).
set(VDTUNREG_MSI_PACKAGES
  "vdtunreg|vdtunreg|1.0.0|vardelmont"
  "recorder|recorder|1.0.0|vardelmont"
  "exit-1|exit-1|1.0.0|vardelmont"
  "vdtunreg-1.1.0|vdtunreg|1.1.0|vardelmont"
  "fails-later|fails-later|1.0.0|vardelmont"
  "peruser-vdtunreg|vdtunreg|1.0.0|vardelmont-peruser")
