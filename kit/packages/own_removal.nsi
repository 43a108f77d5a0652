; The NSIS example's install, with the registration removed by NSIS itself
; in place of vdtunreg.exe: DeleteRegKey with FLAG on each key, deepest
; first.  /ifnosubkeys deletes a key that has no subkeys, whatever its
; values; /ifempty, since NSIS 3.06, only one that has no values either.
; The kit shows what the table in docs/when-needed.md says of each.
;     makensis -DFLAG=/ifnosubkeys|/ifempty -DVDTUNREG_EXE=<vdtunreg.exe> -DOUTFILE=<setup.exe> own_removal.nsi

Unicode true
Name "Vardelmont"
OutFile "${OUTFILE}"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vardelmont"
RequestExecutionLevel admin
InstallDir "$PROGRAMFILES\Vardelmont"

Section "Vardelmont"
  SetOutPath "$INSTDIR"
  File "/oname=vdtunreg.exe" "${VDTUNREG_EXE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "Software\Classes\.vdt" "" "Vardelmont.Document"
  WriteRegStr HKLM "Software\Classes\Vardelmont.Document" "" "Vardelmont Document"
  WriteRegStr HKLM "Software\Classes\Vardelmont.Document\shell\open\command" "" '"$INSTDIR\vardelmont.exe" "%1"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Vardelmont"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
SectionEnd

Section "Uninstall"
  DeleteRegKey ${FLAG} HKLM "Software\Classes\.vdt"
  DeleteRegKey ${FLAG} HKLM "Software\Classes\Vardelmont.Document\shell\open\command"
  DeleteRegKey ${FLAG} HKLM "Software\Classes\Vardelmont.Document\shell\open"
  DeleteRegKey ${FLAG} HKLM "Software\Classes\Vardelmont.Document\shell"
  DeleteRegKey ${FLAG} HKLM "Software\Classes\Vardelmont.Document"
  Delete "$INSTDIR\vdtunreg.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
