#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# prepare-prefix.sh PREFIX [ARCH [LOADER]]: a fresh Wine prefix for the
# Windows tests (ARCH win32 unless told win64, started with LOADER, wine
# unless told), with fonts that draw the window's texts as on Windows.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: prepare-prefix.sh PREFIX [ARCH [LOADER]]" >&2; exit 2; }
prefix=$1
loader=${3:-wine}
# A server left running for an earlier prefix here would serve the new one.
WINEPREFIX=$prefix wineserver -k </dev/null >/dev/null 2>&1 || true
rm -rf "$prefix"
mkdir -p "$prefix"
export WINEPREFIX=$prefix WINEARCH=${2:-win32} WINEDEBUG=-all
# No menu entries or file associations of the test prefix on the host.
export WINEDLLOVERRIDES="winemenubuilder.exe=d"
"$loader" wineboot --init </dev/null >/dev/null 2>&1
# The profile's folders are the prefix's own, never links to the real
# home's (Wine links Documents, Desktop and the like to the user's own).
for folder in "$prefix"/drive_c/users/*/*; do
    if [ -L "$folder" ]; then
        rm "$folder"
        mkdir "$folder"
    fi
done
# Latin texts come in Wine's stand-in for Tahoma, the Windows dialog font:
# DejaVu Sans, as Wine's own Tahoma (fonts-wine) loses strokes at the
# form's sizes and without any the text falls back to a serif.
"$loader" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Tahoma /t REG_SZ /d 'DejaVu Sans' /f \
    </dev/null >/dev/null 2>&1
# The window's Chinese texts, which no font of Wine's has.
mkdir -p "$prefix/drive_c/windows/Fonts"
cp /usr/share/fonts/truetype/wqy/wqy-microhei.ttc "$prefix/drive_c/windows/Fonts/"
version=$("$loader" cmd /c ver 2>/dev/null </dev/null | tr -d '\r' | grep -m1 . || echo unknown)
wineserver --wait
echo "wine prefix ready: $prefix ($version)"
