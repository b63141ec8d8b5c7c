#!/usr/bin/env bash
# Runs a QtTest program on an X server of its own with openbox, which frames windows as a
# desktop's window manager does. The program may stop the window manager for a moment (its
# process is named in PAPYRANT_WM_PID) to act before a new window has its frame.
set -euo pipefail
program=$1
source "$(dirname "$0")/../xsession.sh"
start_x
start_wm
export PAPYRANT_WM_PID=${pids[-1]}
# A window manager left stopped would not end on the clean-up's signal.
trap 'kill -CONT "$PAPYRANT_WM_PID" 2>/dev/null || true; cleanup' EXIT
QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 "$program"
