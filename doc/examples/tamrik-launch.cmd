@echo off
rem tamrik-launch.cmd COMMAND [ARG...]: runs one command, such as a compile
rem that CMake hands its compiler launcher, with its diagnostics through the
rem tamrik.exe beside this file, and exits with the command's status. cmd has
rem no pipefail, so the command runs in a cmd of its own that notes a failing
rem status in a file on the way, in a directory that this launcher alone
rem made: compiles run side by side.
setlocal
:claim
set status_dir="%TEMP%\tamrik-launch-%RANDOM%%RANDOM%"
mkdir %status_dir% 2>nul
if errorlevel 1 goto claim
set status_file="%status_dir:"=%\status.txt"
cmd /v:on /c "%* 2>&1 || echo !errorlevel!> %status_file%" | "%~dp0tamrik.exe"
set status=0
if exist %status_file% set /p status=< %status_file%
rmdir /s /q %status_dir%
exit /b %status%
