; An installer for Vardelmont that registers the .vdt document type, and an
; uninstaller that removes that registration with vdtunreg.exe before it
; removes the files.  Build it with Inno Setup 6's compiler, from this
; folder or from the release zip's top folder:
;     iscc vardelmont.iss
;     iscc examples\inno\vardelmont.iss
; It takes vdtunreg.exe from beside this script, or else from two folders
; up, where the release zip has it; /DVDTUNREG_EXE=path\to\vdtunreg.exe
; takes another.  The installer is Output\vardelmont-setup.exe, beside
; this script.

; Relative paths in the script are relative to its own folder.
#ifndef VDTUNREG_EXE
  #if FileExists(AddBackslash(SourcePath) + "vdtunreg.exe")
    #define VDTUNREG_EXE "vdtunreg.exe"
  #else
    #define VDTUNREG_EXE "..\..\vdtunreg.exe"
  #endif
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
; (%LOCALAPPDATA%\Programs), and the uninstall entry the user's.  The
; uninstaller runs unelevated where Setup ran without administrator rights;
; where it had them all the same (started from an elevated prompt), Inno
; Setup marks the uninstaller as needing them too.  /ALLUSERS asks for all
; users.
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
; only logs its exit status, and goes on where it cannot be started (its
; file is gone).
; For all users, twice: the uninstaller is elevated, and vdtunreg.exe works
; through the administrator's merged HKEY_CLASSES_ROOT, so where the
; administrator's own half holds a copy of a key (the product registered
; itself at its first run), the first run deletes that copy and the second
; the machine's.  A second run where nothing is left makes two failing
; deletions and exits 0.  For the current user, once: the machine's half is
; not the user's to remove.  IsAdminInstallMode tells the modes apart.
Filename: "{app}\vdtunreg.exe"; Flags: runhidden; RunOnceId: "RemoveVdtRegistration"
Filename: "{app}\vdtunreg.exe"; Flags: runhidden; RunOnceId: "RemoveMachineVdtRegistration"; Check: IsAdminInstallMode

[Code]
// What is left of the registration after the removal, for one that shows
// nothing (the uninstall entry's QuietUninstallString, /SILENT): a line for
// the removal, then one for each key, in the machine's half and in the
// user's (the account the uninstaller runs as), appended to
// %TEMP%\vardelmont-removal.log.
procedure AddKeysLeft(var Lines: String; const RootName: String; const RootKey: Integer; const Keys: TArrayOfString);
var
  State: String;
  I: Integer;
begin
  for I := 0 to GetArrayLength(Keys) - 1 do begin
    if RegKeyExists(RootKey, 'Software\Classes\' + Keys[I]) then State := 'present' else State := 'absent';
    Lines := Lines + RootName + '\Software\Classes\' + Keys[I] + ': ' + State + #13#10;
  end;
end;

procedure CurUninstallStepChanged(CurUninstallStep: TUninstallStep);
var
  Keys: TArrayOfString;
  Lines: String;
begin
  if CurUninstallStep <> usPostUninstall then
    exit;
  SetArrayLength(Keys, 5);
  Keys[0] := '.vdt';
  Keys[1] := 'Vardelmont.Document\shell\open\command';
  Keys[2] := 'Vardelmont.Document\shell\open';
  Keys[3] := 'Vardelmont.Document\shell';
  Keys[4] := 'Vardelmont.Document';
  Lines := 'Vardelmont removal (Inno Setup)' + #13#10;
  AddKeysLeft(Lines, 'HKLM', HKLM, Keys);
  AddKeysLeft(Lines, 'HKCU', HKCU, Keys);
  SaveStringToFile(ExpandConstant('{%TEMP}\vardelmont-removal.log'), Lines, True);
end;
