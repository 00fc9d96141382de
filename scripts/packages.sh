# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the other scripts: the Debian packages the project needs, a way
# to install the missing ones, and the report of skipped tests.

# To build and run the program. fonts-wqy-microhei gives the window's Chinese
# texts real glyphs where the font family asked for is not installed.
BUILD_PACKAGES=(build-essential cmake qtbase5-dev fonts-wqy-microhei)

# To run the tests: the trash clients that judge the results, a session bus
# and gvfs for `gio trash`, fault injection (fiu, and strace, which also
# slows moves down for the race tests), file systems for the mount tests
# (ext4, btrfs), an X server with a window manager for looking at the real
# window, what builds, validates and installs the Debian package, and Qt's
# string extractor.
TEST_PACKAGES=(trash-cli libglib2.0-bin gvfs gvfs-daemons dbus dbus-user-session fiu-utils strace btrfs-progs
               e2fsprogs util-linux xvfb xauth x11-utils xdotool imagemagick openbox
               dpkg-dev file desktop-file-utils appstream lintian qttools5-dev-tools)

# Installs whichever of the named packages are missing: directly as root,
# otherwise it prints the exact command to run and stops.
ensure_packages() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -qx 'install ok installed' \
            || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -q </dev/null
        apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
    else
        echo "These Debian packages are missing. Install them with:" >&2
        echo "  sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
}

# Configures and builds the project in build/ of the checkout.
build_project() {
    local top=$1
    shift
    cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$top/build" -j"$(nproc)" "$@"
}

# Prints every test function that skipped, with its reason, from CTest's log
# (QtTest's SKIP lines, and the "SKIP:" lines of the script tests).
list_skips() {
    local log=$1/Testing/Temporary/LastTest.log who=$2 skips
    skips=$(grep -h -E '^(SKIP   : |SKIP: )' "$log" 2>/dev/null | sed -E 's/^(SKIP   : |SKIP: )/  /' || true)
    echo
    echo "Skipped test functions ($who):"
    echo "${skips:-  none}"
}
