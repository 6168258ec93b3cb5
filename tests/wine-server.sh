#!/bin/sh
# Starts or stops the Wine server that the Windows end-to-end tests share.
#   wine-server.sh start WINESERVER WINE | stop WINESERVER
# WINEPREFIX and WINEDEBUG come from the environment. A persistent server
# keeps each test's start short and keeps a server that outlives one test
# from holding that test's pipes open.
set -eu
action=$1 server=$2
case $action in
start)
  mkdir -p "$WINEPREFIX"
  "$server" -p </dev/null >/dev/null 2>&1
  # The first start fills the prefix; do it once, here.
  "$3" wineboot.exe -i </dev/null >/dev/null 2>&1
  ;;
stop)
  "$server" -k </dev/null >/dev/null 2>&1 || true
  ;;
esac
