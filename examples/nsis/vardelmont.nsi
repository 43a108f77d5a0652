; An installer for Vardelmont that registers the .vdt document type, and an
; uninstaller that removes that registration with vdtunreg.exe before it
; removes the files.  Build it with makensis (NSIS 3), from this folder or
; from the release zip's top folder:
;     makensis vardelmont.nsi
;     makensis examples/nsis/vardelmont.nsi
; It takes vdtunreg.exe from beside this script, or else from two folders
; up, where the release zip has it; -DVDTUNREG_EXE=path\to\vdtunreg.exe
; takes another.  The installer, vardelmont-setup.exe, is written beside
; this script.

Unicode true
!include LogicLib.nsh
Name "Vardelmont"
!ifndef OUTFILE
  !define OUTFILE "vardelmont-setup.exe"
!endif
OutFile "${OUTFILE}"
; makensis runs in the script's folder, so these paths are relative to it.
!ifndef VDTUNREG_EXE
  !if /FileExists "vdtunreg.exe"
    !define VDTUNREG_EXE "vdtunreg.exe"
  !else
    !define VDTUNREG_EXE "..\..\vdtunreg.exe"
  !endif
!endif
!define VERSION "1.0.0"
; The product's entry in Settings, Apps (and Control Panel's Programs and
; Features), which Windows and winget uninstall it from.
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vardelmont"
; What Explorer is told when associations change, so that it drops the
; icons and verbs it keeps for .vdt files (SHCNE_ASSOCCHANGED, SHCNF_IDLIST).
!define NOTIFY_ASSOCIATIONS_CHANGED "shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)"

; Runs the installed vdtunreg.exe, hidden and waited for: its exit status
; ("error" if it could not be started) in STATUS, what it printed (nothing)
; in OUTPUT.
!macro RUN_VDTUNREG STATUS OUTPUT
  nsExec::ExecToStack '"$INSTDIR\vdtunreg.exe"'
  Pop ${STATUS}
  Pop ${OUTPUT}
  DetailPrint "vdtunreg.exe: exit status ${STATUS}"
!macroend

; Appends to the file open as $R0 whether the key Software\Classes\KEY is
; there under ROOT; uses $R1.
!macro LOG_KEY_LEFT ROOT KEY
  ClearErrors
  EnumRegKey $R1 ${ROOT} "Software\Classes\${KEY}" 0
  ${If} ${Errors}
    FileWrite $R0 "${ROOT}\Software\Classes\${KEY}: absent$\r$\n"
  ${Else}
    FileWrite $R0 "${ROOT}\Software\Classes\${KEY}: present$\r$\n"
  ${EndIf}
!macroend
!macro LOG_REGISTRATION_LEFT ROOT
  !insertmacro LOG_KEY_LEFT ${ROOT} ".vdt"
  !insertmacro LOG_KEY_LEFT ${ROOT} "Vardelmont.Document\shell\open\command"
  !insertmacro LOG_KEY_LEFT ${ROOT} "Vardelmont.Document\shell\open"
  !insertmacro LOG_KEY_LEFT ${ROOT} "Vardelmont.Document\shell"
  !insertmacro LOG_KEY_LEFT ${ROOT} "Vardelmont.Document"
!macroend

; The registration goes under HKEY_CLASSES_ROOT for every user of the
; machine (HKEY_LOCAL_MACHINE\Software\Classes), so both the installer and
; the uninstaller need an administrator.  The uninstaller's vdtunreg.exe
; works through HKEY_CLASSES_ROOT, and so takes the administrator's own
; per-user copy first where there is one; its second run takes the
; machine's (docs/per-user.md).
RequestExecutionLevel admin
InstallDir "$PROGRAMFILES\Vardelmont"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Vardelmont"
  SetOutPath "$INSTDIR"
  ; The product's own files go here too.
  File "/oname=vdtunreg.exe" "${VDTUNREG_EXE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The document type: the extension, its class, and the class's open verb,
  ; in the machine's half of the class root.  Not HKCR: a write there goes
  ; to the user's own copy of a key (HKCU\Software\Classes) where the
  ; administrator running this has one, so the registration would be theirs
  ; and not the machine's.
  WriteRegStr HKLM "Software\Classes\.vdt" "" "Vardelmont.Document"
  WriteRegStr HKLM "Software\Classes\Vardelmont.Document" "" "Vardelmont Document"
  WriteRegStr HKLM "Software\Classes\Vardelmont.Document\shell\open\command" "" '"$INSTDIR\vardelmont.exe" "%1"'
  System::Call '${NOTIFY_ASSOCIATIONS_CHANGED}'

  ; The uninstall entry.  Both command lines quote the path, which holds
  ; spaces under Program Files.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Vardelmont"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Vardelmont"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  ; Remove the registration while vdtunreg.exe is still installed, with two
  ; runs.  This uninstaller is elevated, and vdtunreg.exe works through the
  ; administrator's merged HKEY_CLASSES_ROOT: where the administrator's own
  ; half holds a copy of a key (the product registered itself at its first
  ; run), the first run deletes that copy and the second the machine's.  A
  ; second run where nothing is left makes two failing deletions and exits
  ; 0.  nsExec runs it without a console window and waits for it; it prints
  ; nothing and exits 0 whether or not the registration was there, and
  ; leaves any verb that another program added under the class (and the
  ; keys that hold it) in place.  Where it cannot be started (its file is
  ; gone), nsExec gives "error" and the removal goes on.  The path is
  ; quoted: unquoted, Windows would try C:\Program.exe first for
  ; "C:\Program Files\...".
  !insertmacro RUN_VDTUNREG $0 $1
  !insertmacro RUN_VDTUNREG $2 $3

  ; What is left of the registration, for a removal that shows nothing (the
  ; QuietUninstallString's /S): a line for the removal, with vdtunreg.exe's
  ; exit status of each run, then one for each key, in the machine's half and in the
  ; user's (the account the uninstaller runs as), appended to
  ; $TEMP\vardelmont-removal.log.  $R0 and $R1 are put back as they were,
  ; and the stack is left as it was.
  Push $R0
  Push $R1
  FileOpen $R0 "$TEMP\vardelmont-removal.log" a
  FileSeek $R0 0 END
  FileWrite $R0 "Vardelmont removal (NSIS): vdtunreg.exe exit status $0, then $2$\r$\n"
  !insertmacro LOG_REGISTRATION_LEFT HKLM
  !insertmacro LOG_REGISTRATION_LEFT HKCU
  FileClose $R0
  Pop $R1
  Pop $R0

!ifdef VDTUNREG_RECORD
  ; For the example's own tests: what the uninstaller saw, in this file,
  ; after the check above, which must leave $0 to $3 as they were.
  FileOpen $4 "${VDTUNREG_RECORD}" w
  FileWrite $4 "exit status $0 $2$\r$\noutput [$1] [$3]$\r$\n"
  FileClose $4
!endif

  System::Call '${NOTIFY_ASSOCIATIONS_CHANGED}'

  Delete "$INSTDIR\vdtunreg.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
