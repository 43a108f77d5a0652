@echo off
rem Logs what is left of the .vdt registration after Vardelmont's Windows
rem Installer package was removed without a user interface, for the
rem deployment script that removed it to run next:
rem     start /wait msiexec /x vardelmont.msi /qn /l*v "%TEMP%\vardelmont-msi.log"
rem     call vardelmont-removal-check.cmd %errorlevel%
rem A line for the removal, with the exit status given, then one for each
rem key, in the machine's half and in the user's (of the account that runs
rem it), appended to %TEMP%\vardelmont-removal.log.
rem reg.exe by its full path, not the first reg.* in the current folder;
rem the status given is echoed by delayed expansion, as text, never run.
setlocal EnableDelayedExpansion
set "log=%TEMP%\vardelmont-removal.log"
set "status=%~1"
>>"%log%" echo Vardelmont removal (Windows Installer): msiexec exit status !status!
for %%r in (HKLM HKCU) do (
  for %%k in (.vdt Vardelmont.Document\shell\open\command Vardelmont.Document\shell\open Vardelmont.Document\shell Vardelmont.Document) do (
    "%SystemRoot%\System32\reg.exe" query "%%r\Software\Classes\%%k" >nul 2>&1
    if errorlevel 1 (>>"%log%" echo %%r\Software\Classes\%%k: absent) else (>>"%log%" echo %%r\Software\Classes\%%k: present)
  )
)
