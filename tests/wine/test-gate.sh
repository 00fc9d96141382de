#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# test-gate.sh SOURCE_DIR: where Wine cannot run the Windows suites, the
# Windows step of the test command skips on a developer's machine and fails
# in CI, which must check the Windows program on every run.
set -uo pipefail
source "$1/scripts/packages.sh"
fail() { echo "FAIL: $*"; exit 1; }

# A loader that cannot start stands for a Wine that does not run here.
status=0
said=$(CI=true windows_suites_gate win64 false 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "in CI, a Wine that cannot start gave status $status instead of a failure: $said"
[[ $said == "FAIL: the Windows suites must run in CI, and cannot: Wine (false) does not start"* ]] \
    || fail "in CI, the failure does not say why: $said"

status=0
said=$(CI=false windows_suites_gate win64 false 2>&1) || status=$?
[ "$status" -eq 2 ] || fail "outside CI, a Wine that cannot start gave status $status instead of a skip: $said"
[[ $said == "SKIP: Windows tests under Wine: this machine cannot run them: Wine (false) does not start"* ]] \
    || fail "outside CI, the skip does not say why: $said"

status=0
said=$(CI=true windows_suites_gate win64 true 2>&1) || status=$?
[ "$status" -eq 0 ] && [ -z "$said" ] || fail "a Wine that starts was refused (status $status): $said"
echo "the Windows step fails in CI, skips elsewhere, and runs where Wine starts"
