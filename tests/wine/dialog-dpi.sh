#!/usr/bin/env bash
# The dialog at 96, 144 and 192 DPI, under the Wine of WINE_ROUTE: for each,
# the prefix's screen DPI is set and the route's Wine server started afresh
# (Wine takes the DPI when it starts), the probe opens the dialog in a host
# that is not DPI-aware, and the checks then read what the probes wrote.
# The prefix goes back to 96 DPI, its default, with a fresh server.
#   dialog-dpi.sh TEST_PROGRAM
set -uo pipefail
scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts" && pwd)
program=$1
results=$(mktemp -d "${TMPDIR:-/tmp}/dialog-dpi.XXXXXX")
trap 'rm -rf "$results"' EXIT

# Written through the running server, which keeps the registry; its stop
# saves it, and the next start takes the new DPI.
set_dpi() {
    for key in 'HKCU\Control Panel\Desktop' \
               'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
        "$scripts/wine-env" wine reg add "$key" /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
    done
    "$scripts/wine-server" stop
    "$scripts/wine-server" start
}

status=0
for dpi in 96 144 192; do
    set_dpi "$dpi" || status=$?
    "$scripts/wine-run" "$program" --dpi-probe "Z:${results//\//\\}\\$dpi.txt" || status=$?
done
set_dpi 96
[[ $status -eq 77 ]] && exit 77
DPI_RESULTS="Z:${results//\//\\}" exec "$scripts/wine-run" "$program" --gtest_filter='DialogDpi.*'
