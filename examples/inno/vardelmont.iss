; An installer for Vardelmont that registers the .vdt document type, and an
; uninstaller that removes that registration with vdtunreg.exe before it
; removes the files.  Build it with Inno Setup 6 from this folder,
; vdtunreg.exe beside it:
;     iscc vardelmont.iss
; or point at vdtunreg.exe elsewhere: iscc /DVDTUNREG_EXE=path\to\vdtunreg.exe ...

#ifndef VDTUNREG_EXE
  #define VDTUNREG_EXE "vdtunreg.exe"
#endif

[Setup]
; The uninstall entry in Settings, Apps is "<AppId>_is1": keep AppId the
; same in every version, so that a newer one installs over this one.
AppId={{4F6C2A1E-8B3D-4E7F-A5C9-1D2E3F4A5B6C}
AppName=Vardelmont
AppVersion=1.0.0
AppPublisher=Vardelmont
; The name in Settings, Apps, which shows the version beside it.
UninstallDisplayName=Vardelmont
; For every user of the machine by default: the registration lives under
; HKEY_LOCAL_MACHINE\Software\Classes, and removing it needs an
; administrator.  {autopf} is then Program Files (Program Files (x86) for
; this 32-bit install on 64-bit Windows).
PrivilegesRequired=admin
; Or for the current user only, without elevation: /CURRENTUSER on the
; command line, or the choice in Setup's first dialog.  HKA is then
; HKEY_CURRENT_USER, {autopf} the user's own Programs folder
; (%LOCALAPPDATA%\Programs), the uninstall entry the user's, and the
; uninstaller runs unelevated.  /ALLUSERS asks for all users.
PrivilegesRequiredOverridesAllowed=commandline dialog
DefaultDirName={autopf}\Vardelmont
DisableProgramGroupPage=yes
; Tells Explorer that associations changed, after install and uninstall.
ChangesAssociations=yes
OutputBaseFilename=vardelmont-setup

[Files]
Source: "{#VDTUNREG_EXE}"; DestDir: "{app}"; DestName: "vdtunreg.exe"

[Registry]
; The document type: the extension, its class, and the class's open verb,
; in the half of the class root that the install is for (HKA: the
; machine's for all users, the user's for the current user).
; No uninsdeletekey on the class key: that would delete the whole class on
; uninstall, with any verb that another program added under it.
; vdtunreg.exe removes just this registration, from [UninstallRun].
Root: HKA; Subkey: "Software\Classes\.vdt"; ValueType: string; ValueName: ""; ValueData: "Vardelmont.Document"
Root: HKA; Subkey: "Software\Classes\Vardelmont.Document"; ValueType: string; ValueName: ""; ValueData: "Vardelmont Document"
Root: HKA; Subkey: "Software\Classes\Vardelmont.Document\shell\open\command"; ValueType: string; ValueName: ""; ValueData: """{app}\vardelmont.exe"" ""%1"""

[UninstallRun]
; Runs before any file is removed, hidden (it is a console program; without
; runhidden a console window flashes), and waited for.  It prints nothing
; and exits 0 whether or not the registration was there; the uninstaller
; only logs its exit status.
Filename: "{app}\vdtunreg.exe"; Flags: runhidden; RunOnceId: "RemoveVdtRegistration"
