@echo off
rem Logs what is left of the .vdt registration after Vardelmont's Windows
rem Installer package was removed without a user interface, for the
rem deployment script that removed it to run next, on a line of its own:
rem     start /wait msiexec /x vardelmont.msi /qn /norestart /l*v "%TEMP%\vardelmont-msi.log"
rem     call vardelmont-removal-check.cmd %errorlevel%
rem A line for the removal, with the exit status given, one for the account
rem it runs as (its HKCU is that account's: under SYSTEM, SYSTEM's own),
rem then one for each key, in the machine's half and in the user's, appended
rem to %TEMP%\vardelmont-removal.log.  It exits with the status given, so
rem that the deployment script goes on as msiexec's status says.
rem reg.exe and whoami.exe by their full paths, not the first of the name in
rem the current folder; the status given is echoed by delayed expansion, as
rem text, never run.
setlocal EnableDelayedExpansion
set "log=%TEMP%\vardelmont-removal.log"
set "status=%~1"
set "account=unknown"
for /f "delims=" %%a in ('"%SystemRoot%\System32\whoami.exe"') do set "account=%%a"
>>"%log%" echo Vardelmont removal (Windows Installer): msiexec exit status !status!
>>"%log%" echo run as !account!
for %%r in (HKLM HKCU) do (
  for %%k in (.vdt Vardelmont.Document\shell\open\command Vardelmont.Document\shell\open Vardelmont.Document\shell Vardelmont.Document) do (
    "%SystemRoot%\System32\reg.exe" query "%%r\Software\Classes\%%k" >nul 2>&1
    if errorlevel 1 (>>"%log%" echo %%r\Software\Classes\%%k: absent) else (>>"%log%" echo %%r\Software\Classes\%%k: present)
  )
)
exit /b !status!
