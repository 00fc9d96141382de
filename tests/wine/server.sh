#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# server.sh start|stop: keeps one wineserver running for WINEPREFIX from the
# first Windows suite to the last, so that a suite does not pay for starting
# a Wine session (most of its time under emulation).
set -euo pipefail
case ${1:-} in
    start)
        wineserver -k </dev/null >/dev/null 2>&1 || true
        # Neither the server nor the session's own processes (services,
        # the desktop), which the first Wine program starts and which live
        # as long as the server, may hold a test's output open: CTest would
        # wait for them to end. They are started here, writing nowhere.
        wineserver -p </dev/null >/dev/null 2>&1
        wine cmd /c exit </dev/null >/dev/null 2>&1
        echo "wineserver and the Wine session kept running for $WINEPREFIX"
        ;;
    stop)
        wineserver -k </dev/null >/dev/null 2>&1 || true
        echo "wineserver of $WINEPREFIX stopped"
        ;;
    *) echo "usage: server.sh start|stop" >&2; exit 2 ;;
esac
