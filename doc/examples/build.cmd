@echo off
rem build.cmd [ARG...]: runs mingw32-make with its diagnostics through tamrik,
rem and exits with the build's status. cmd has no pipefail: a pipe's status is
rem that of its last command, tamrik, which is always 0. So the build runs in
rem a cmd of its own that notes a failing status in a file on the way.
setlocal
set status_file="%TEMP%\build-status-%RANDOM%.txt"
cmd /v:on /c "mingw32-make %* 2>&1 || echo !errorlevel!> %status_file%" | tamrik
set status=0
if exist %status_file% (
  set /p status=< %status_file%
  del %status_file%
)
exit /b %status%
