#!/usr/bin/env bash
# Runs a Windows program under Wine in the cross build's own prefix, quietly and without a display.
# Usage: WINEPREFIX=<folder> tools/wine_run.sh <program.exe> [args...]; the prefix is made on first use.
set -euo pipefail
: "${WINEPREFIX:?set WINEPREFIX to the Wine prefix folder}"
export WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wine="$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
	mkdir -p "$WINEPREFIX"
	"$wine" wineboot -i >/dev/null 2>&1 || true
fi
exec "$wine" "$@"
