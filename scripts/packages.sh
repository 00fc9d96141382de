# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the other scripts: the Debian packages the project needs, a way
# to install the missing ones, and the report of skipped tests.

# To build and run the program. qttranslations5-l10n holds Qt's own Chinese
# texts, which both builds ship; fonts-wqy-microhei gives the window's
# Chinese texts real glyphs where the font family asked for is not installed.
BUILD_PACKAGES=(build-essential cmake qtbase5-dev qttranslations5-l10n fonts-wqy-microhei)

# To run the tests: the trash clients that judge the results, a session bus
# and gvfs for `gio trash`, fault injection (fiu, and strace, which also
# slows moves down for the race tests), file systems for the mount tests
# (ext4, btrfs, and NTFS and exFAT through FUSE), an X server with a window manager for looking at the real
# window, what builds, validates and installs the Debian package, and Qt's
# string extractor.
TEST_PACKAGES=(trash-cli libglib2.0-bin gvfs gvfs-daemons dbus dbus-user-session fiu-utils strace btrfs-progs
               e2fsprogs ntfs-3g exfat-fuse exfatprogs util-linux xvfb xauth x11-utils xdotool imagemagick openbox
               dpkg-dev file desktop-file-utils appstream lintian qttools5-dev-tools clang-format xdg-utils)

# To build the Windows program, and to run its suites and its installer
# under 32-bit Wine with a desktop to show it on. DejaVu Sans stands in for
# Tahoma there: Wine's own Tahoma loses strokes at the form's sizes.
WINDOWS_BUILD_PACKAGES=(g++-mingw-w64-i686 mingw-w64-tools nsis xz-utils)
WINDOWS_TEST_PACKAGES=(wine wine32:i386 xvfb xauth openbox xdotool imagemagick x11-utils trash-cli python3
                       fonts-dejavu-core)

# Where scripts/build-windows keeps the Qt for Windows it unpacked or built.
WINDOWS_QT_CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/dusquill

# The folder of an unpacked Qt for Windows below DIR: the one holding its
# toolchain file; nothing when there is none.
qt_root_in() {
    local found
    found=$(find "$1" -maxdepth 4 -name toolchain-i686-w64-mingw32.cmake -print -quit 2>/dev/null)
    [ -n "$found" ] && dirname "$found"
}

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
        # Another program's hold on the package manager (unattended
        # upgrades) is waited for, as the package test waits for it.
        apt-get -o DPkg::Lock::Timeout="${DUSQUILL_APT_LOCK_WAIT:-600}" install -y -q --no-install-recommends \
            "${missing[@]}" </dev/null
    else
        echo "These Debian packages are missing. Install them with:" >&2
        echo "  sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
}

# The CMake option for compiler warnings: errors in CI (CI=true), so that a
# change cannot bring one in unnoticed; elsewhere, where a newer compiler
# may warn of more, warnings as ever.
werror_option() {
    if [ "${CI:-}" = true ]; then
        echo -DDUSQUILL_WERROR=ON
    else
        echo -DDUSQUILL_WERROR=OFF
    fi
}

# Configures and builds the project in build/ of the checkout.
build_project() {
    local top=$1
    shift
    cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$(werror_option)" >/dev/null
    cmake --build "$top/build" -j"$(nproc)" "$@"
}

# Builds the checkout TOP in build-sanitize/ with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs its QtTest suites there, with
# WERROR_OPTION as werror_option gives it. A report of either fails the test
# that made it. Meant for an ordinary user: the tests that need root then
# skip, which keeps their loop mounts and disk images out of a build several
# times slower, while the program's own code still runs under the checks.
sanitized_suites() {
    local top=$1 werror=$2 build=$1/build-sanitize
    echo "Building the suites with AddressSanitizer and UndefinedBehaviorSanitizer in $build"
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUSQUILL_SANITIZE=ON "$werror" >/dev/null
    cmake --build "$build" -j"$(nproc)" >/dev/null
    (
        cd "$build"
        # The suppressions name only what Qt itself leaves at exit.
        export LSAN_OPTIONS=suppressions=$top/tests/sanitizer/lsan.supp:print_suppressions=0
        export UBSAN_OPTIONS=print_stacktrace=1
        ctest --output-on-failure -j"$(nproc)" -R '^tst_'
    )
}

# Runs once more, as root, the QtTest suites of the sanitizer build in TOP
# (as sanitized_suites made and ran it, as an ordinary user) that skipped a
# test function there, so that the code the tests that need root take (loop
# mounts, other file systems, another user's files) runs under the checks
# too. The rest ran under them already and are not run again.
sanitized_suites_as_root() {
    local top=$1 build=$1/build-sanitize suites
    suites=$(awk '/^[0-9]+\/[0-9]+ Test: /{suite=$3} /^SKIP   : /{if (suite ~ /^tst_/) print suite}' \
        "$build/Testing/Temporary/LastTest.log" | sort -u | paste -sd'|')
    if [ -z "$suites" ]; then
        echo "  none: no suite skipped a test function as the ordinary user"
        return 0
    fi
    echo "  ${suites//|/, }"
    (
        cd "$build"
        export LSAN_OPTIONS=suppressions=$top/tests/sanitizer/lsan.supp:print_suppressions=0
        export UBSAN_OPTIONS=print_stacktrace=1
        ctest --output-on-failure -j"$(nproc)" -R "^($suites)\$"
    )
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

# The Windows suites cannot run on this machine, for the reason given: on a
# developer's machine a SKIP line (status 0), in CI (CI=true), which must
# check the Windows program on every run, a failure (status 1).
windows_suites_cannot_run() {
    if [ "${CI:-}" = true ]; then
        echo "FAIL: the Windows suites must run in CI, and cannot: $1" >&2
        return 1
    fi
    echo "SKIP: Windows tests under Wine: this machine cannot run them: $1"
}

# Whether Wine can run the suites of a Windows build for ARCH (win32 or
# win64), started through LOADER. For win32 the machine must run i386
# programs: setup-i386-emulation makes it so where it can. Returns 0 when
# they can run; when they cannot, 1 in CI and 2 elsewhere, after the SKIP
# line.
windows_suites_gate() {
    local arch=$1 loader=$2 out
    if [ "$arch" = win32 ] && ! "$(dirname "${BASH_SOURCE[0]}")/setup-i386-emulation"; then
        windows_suites_cannot_run "this machine runs no 32-bit x86 programs" || return 1
        return 2
    fi
    if ! out=$("$loader" --version 2>&1 </dev/null); then
        windows_suites_cannot_run "Wine ($loader) does not start: $(printf '%s\n' "$out" | tail -n 1)" || return 1
        return 2
    fi
}
