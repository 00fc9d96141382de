#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# prepare-prefix.sh PREFIX: a fresh 32-bit Wine prefix for the Windows tests,
# with Wine's own fonts so that Latin text is drawn as on Windows.
set -euo pipefail
prefix=$1
rm -rf "$prefix"
mkdir -p "$prefix"
export WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=-all
wineboot --init </dev/null >/dev/null 2>&1
wineserver --wait
mkdir -p "$prefix/drive_c/windows/Fonts"
cp /usr/share/wine/fonts/*.ttf "$prefix/drive_c/windows/Fonts/" 2>/dev/null || true
# The window's Chinese texts, which no font of Wine's has.
cp /usr/share/fonts/truetype/wqy/wqy-microhei.ttc "$prefix/drive_c/windows/Fonts/" 2>/dev/null || true
echo "wine prefix ready: $prefix ($(wine cmd /c ver 2>/dev/null | tr -d '\r' | grep -m1 . || echo unknown))"
