#!/usr/bin/env bash
# Runs one whole-program test script against the Windows build, then takes away the link wine_app.sh put
# in the prefix's roaming application data: the suites that use that folder must find it as they left it.
# Usage: run_wine_test.sh <script> [arguments...]   Environment: as wine_app.sh.
status=0
bash "$@" || status=$?
link=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/zel/tintwell/config
[[ -L $link ]] && rm -f "$link"
exit "$status"
