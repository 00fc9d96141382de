#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package, installs it with apt-get as a user would,
# checks where its files went, starts the installed program from its desktop
# entry under Xvfb with a window manager and takes a screenshot, then removes
# the package. Exit 77 tells CTest the test was skipped.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
shot=${1:-$top/build/package-screenshot.png}

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: package_install_start_remove: installing a package needs root"
    exit 77
fi
if dpkg-query -W -f='${Status}\n' dusquill 2>/dev/null | grep -qx 'install ok installed'; then
    echo "SKIP: package_install_start_remove: a dusquill package is already installed here; not touching it"
    exit 77
fi

# Another program may hold the package manager's lock (its own apt-get, or
# unattended upgrades): apt-get waits for it that long, then fails with
# the reason.
lock_wait=${DUSQUILL_APT_LOCK_WAIT:-600}
locked_out=0
apt_get() {
    local out status=0
    out=$(DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@" </dev/null 2>&1) \
        || status=$?
    printf '%s\n' "$out"
    if [ $status -ne 0 ] && grep -q -E '^E: (Could not get lock|Unable to acquire the dpkg|Unable to lock)' <<<"$out"; then
        locked_out=1
        echo "FAIL: apt-get $1: another program held the package manager's lock for more than ${lock_wait} s" \
             "($(grep -o -m 1 'held by process [0-9]* ([^)]*)' <<<"$out" || echo 'it did not say which')); run the test" \
             "again once it is done, or give it longer with DUSQUILL_APT_LOCK_WAIT"
    fi
    return $status
}

deb=$("$top/scripts/package" | tail -n 1)
echo "built $deb"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
[[ $depends == *libqt5widgets5* ]] || { echo "FAIL: the package does not depend on Qt's widgets library"; exit 1; }
# Debian's own judge of a package: no error and no warning may stand.
if command -v lintian >/dev/null; then
    if ! report=$(lintian --fail-on error,warning --tag-display-limit 0 "$deb" 2>&1); then
        echo "$report"
        echo "FAIL: lintian reports errors or warnings"
        exit 1
    fi
    echo "lintian: no errors, no warnings"
else
    echo "FAIL: lintian is missing (scripts/test installs it)"
    exit 1
fi

cleanup() {
    kill "${app:-}" "${wm:-}" "${xvfb:-}" 2>/dev/null || true
    # Nothing was installed if the lock kept the install out.
    [ "$locked_out" = 1 ] || apt_get remove -y -q dusquill >/dev/null 2>&1 || true
}
trap cleanup EXIT
apt_get install -y -q "$deb"

for file in /usr/bin/dusquill /usr/share/dusquill/icon.ico /usr/share/dusquill/usage.html \
            /usr/share/dusquill/translations/qtbase_zh_CN.qm /usr/share/applications/dusquill.desktop \
            /usr/share/metainfo/org.example.dusquill.metainfo.xml \
            /usr/share/doc/dusquill/copyright /usr/share/doc/dusquill/changelog.gz /usr/share/man/man1/dusquill.1.gz \
            /usr/share/icons/hicolor/{16x16,24x24,32x32,48x48,64x64,128x128,256x256}/apps/dusquill.png; do
    [ -f "$file" ] || { echo "FAIL: $file was not installed"; exit 1; }
done
desktop-file-validate /usr/share/applications/dusquill.desktop
appstreamcli validate --no-net /usr/share/metainfo/org.example.dusquill.metainfo.xml

entry() { sed -n "s/^$1=//p" /usr/share/applications/dusquill.desktop | head -n 1; }
workdir=$(entry Path)
program=$(entry Exec)
[ "$workdir" = /usr/share/dusquill ] || { echo "FAIL: Path=$workdir"; exit 1; }

display=:$(( 500 + RANDOM % 400 ))
Xvfb "$display" -screen 0 640x400x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
wm=$!
sleep 1
home=$(mktemp -d)
(cd "$workdir" && exec env -u QT_QPA_PLATFORM HOME="$home" XDG_DATA_HOME="$home/.local/share" $program) &
app=$!
window=$(timeout 30 xdotool search --sync --class '^dusquill$' | head -n 1)
sleep 1.5
# The icon Qt read from icon.ico, as the window manager sees it.
icon=$(xprop -len 12 -id "$window" _NET_WM_ICON)
if [[ $icon != *'Icon (256 x 256)'* ]]; then
    echo "FAIL: the installed window has no 256x256 icon: $icon"
    exit 1
fi
import -window root "$shot"
echo "screenshot: $shot"
kill "$app"; wait "$app" 2>/dev/null || true
rm -rf "$home"

apt_get remove -y -q dusquill
trap - EXIT
kill "$wm" "$xvfb" 2>/dev/null || true
for file in /usr/bin/dusquill /usr/share/applications/dusquill.desktop; do
    [ ! -e "$file" ] || { echo "FAIL: $file is still there after removal"; exit 1; }
done
echo "package installed, started and removed"
