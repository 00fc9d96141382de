# SPDX-License-Identifier: GPL-3.0-or-later
# Gives every test a fresh, empty home of its own.
file(REMOVE_RECURSE "${HOMES}")
file(MAKE_DIRECTORY "${HOMES}")
