#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# prepare-prefix.sh PREFIX [ARCH [LOADER]]: a fresh Wine prefix for the
# Windows tests (ARCH win32 unless told win64, started with LOADER, wine
# unless told), with Wine's own fonts so that Latin text is drawn as on
# Windows.
set -euo pipefail
prefix=$1
loader=${3:-wine}
rm -rf "$prefix"
mkdir -p "$prefix"
export WINEPREFIX=$prefix WINEARCH=${2:-win32} WINEDEBUG=-all
"$loader" wineboot --init </dev/null >/dev/null 2>&1
wineserver --wait
mkdir -p "$prefix/drive_c/windows/Fonts"
cp /usr/share/wine/fonts/*.ttf "$prefix/drive_c/windows/Fonts/" 2>/dev/null || true
# The window's Chinese texts, which no font of Wine's has.
cp /usr/share/fonts/truetype/wqy/wqy-microhei.ttc "$prefix/drive_c/windows/Fonts/" 2>/dev/null || true
echo "wine prefix ready: $prefix ($("$loader" cmd /c ver 2>/dev/null | tr -d '\r' | grep -m1 . || echo unknown))"
