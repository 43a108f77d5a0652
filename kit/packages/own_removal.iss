; The Inno Setup example's install for all users, with the registration
; removed by Inno Setup itself in place of vdtunreg.exe: uninsdeletevalue
; and uninsdeletekeyifempty on each key, which delete the value Setup wrote
; and then the key where nothing is left in it.  The kit shows what the
; table in docs/when-needed.md says of it.
;     iscc /DVDTUNREG_EXE=<vdtunreg.exe> own_removal.iss

[Setup]
AppId={{9B1E5D2C-7A4F-4C3B-8E6D-0F1A2B3C4D5E}
AppName=Vardelmont
AppVersion=1.0.0
UninstallDisplayName=Vardelmont
PrivilegesRequired=admin
DefaultDirName={autopf}\Vardelmont
DisableProgramGroupPage=yes
OutputBaseFilename=inno-own-removal-setup

[Files]
Source: "{#VDTUNREG_EXE}"; DestDir: "{app}"; DestName: "vdtunreg.exe"

[Registry]
Root: HKA; Subkey: "Software\Classes\.vdt"; ValueType: string; ValueName: ""; ValueData: "Vardelmont.Document"; Flags: uninsdeletevalue uninsdeletekeyifempty
Root: HKA; Subkey: "Software\Classes\Vardelmont.Document"; ValueType: string; ValueName: ""; ValueData: "Vardelmont Document"; Flags: uninsdeletevalue uninsdeletekeyifempty
Root: HKA; Subkey: "Software\Classes\Vardelmont.Document\shell"; Flags: uninsdeletekeyifempty
Root: HKA; Subkey: "Software\Classes\Vardelmont.Document\shell\open"; Flags: uninsdeletekeyifempty
Root: HKA; Subkey: "Software\Classes\Vardelmont.Document\shell\open\command"; ValueType: string; ValueName: ""; ValueData: """{app}\vardelmont.exe"" ""%1"""; Flags: uninsdeletevalue uninsdeletekeyifempty
