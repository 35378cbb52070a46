#!/usr/bin/env bash
# The dialog at 96, 144 and 192 DPI, under the Wine of WINE_ROUTE: for each,
# the prefix's screen DPI is set, the probe opens the dialog in a host that
# is not DPI-aware, and the checks then read what the probes wrote. Wine 8.0
# takes a new DPI in each program it starts; Wine 10.0 only when its server
# starts, so where the probe saw the old DPI the route's server is started
# afresh and the probe runs again. The prefix goes back to 96 DPI, its
# default.
#   dialog-dpi.sh TEST_PROGRAM
set -uo pipefail
scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts" && pwd)
program=$1
results=$(mktemp -d "${TMPDIR:-/tmp}/dialog-dpi.XXXXXX")
trap 'rm -rf "$results"' EXIT
restarted=0

# Written through the running server, which keeps the registry; a stop
# saves it for the next start.
write_dpi() {
    for key in 'HKCU\Control Panel\Desktop' \
               'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
        "$scripts/wine-env" wine reg add "$key" /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
    done
}
restart_server() {
    "$scripts/wine-server" stop
    "$scripts/wine-server" start
    restarted=1
}
# probe DPI: the probe's line, whose first field is the dialog's DPI.
probe() {
    local out=$results/$1.txt
    "$scripts/wine-run" "$program" --dpi-probe "Z:${out//\//\\}"
}

status=0
for dpi in 96 144 192; do
    write_dpi "$dpi" || status=$?
    probe "$dpi" || status=$?
    seen=$(head -n1 "$results/$dpi.txt" 2>/dev/null | cut -d' ' -f1)
    if [[ $seen != "$dpi" && $status -ne 77 ]]; then
        restart_server
        probe "$dpi" || status=$?
    fi
done
write_dpi 96
((restarted)) && restart_server
[[ $status -eq 77 ]] && exit 77
DPI_RESULTS="Z:${results//\//\\}" exec "$scripts/wine-run" "$program" --gtest_filter='DialogDpi.*'
