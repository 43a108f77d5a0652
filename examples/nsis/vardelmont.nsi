; An installer for Vardelmont that registers the .vdt document type, and an
; uninstaller that removes that registration with vdtunreg.exe before it
; removes the files.  Build it with makensis from this folder, vdtunreg.exe
; beside it:
;     makensis vardelmont.nsi
; or point at vdtunreg.exe elsewhere: makensis -DVDTUNREG_EXE=path\to\vdtunreg.exe ...

Unicode true
Name "Vardelmont"
!ifndef OUTFILE
  !define OUTFILE "vardelmont-setup.exe"
!endif
OutFile "${OUTFILE}"
!ifndef VDTUNREG_EXE
  !define VDTUNREG_EXE "vdtunreg.exe"
!endif

; The registration goes under HKEY_CLASSES_ROOT for every user of the
; machine (HKEY_LOCAL_MACHINE\Software\Classes), so both the installer and
; the uninstaller need an administrator.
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

  ; The document type: the extension, its class, and the class's open verb.
  WriteRegStr HKCR ".vdt" "" "Vardelmont.Document"
  WriteRegStr HKCR "Vardelmont.Document" "" "Vardelmont Document"
  WriteRegStr HKCR "Vardelmont.Document\shell\open\command" "" '"$INSTDIR\vardelmont.exe" "%1"'
SectionEnd

Section "Uninstall"
  ; Remove the registration while vdtunreg.exe is still installed.  nsExec
  ; runs it without a console window and waits for it; it prints nothing
  ; and exits 0 whether or not the registration was there, and leaves any
  ; verb that another program added under the class (and the keys that hold
  ; it) in place.
  nsExec::ExecToStack '"$INSTDIR\vdtunreg.exe"'
  Pop $0  ; the exit status ("error" if it could not be started)
  Pop $1  ; what it printed: nothing
  DetailPrint "vdtunreg.exe: exit status $0"
!ifdef VDTUNREG_RECORD
  ; For the example's own tests: what the uninstaller saw, in this file.
  FileOpen $2 "${VDTUNREG_RECORD}" w
  FileWrite $2 "exit status $0$\r$\noutput [$1]$\r$\n"
  FileClose $2
!endif

  Delete "$INSTDIR\vdtunreg.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
