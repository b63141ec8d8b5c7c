#!/usr/bin/env bash
# Paste of another program's clipboard text, on an X server of the test's own.
set -euo pipefail
test_binary=$1
source "$(dirname "$0")/../xsession.sh"
start_x
env QT_QPA_PLATFORM=xcb "$test_binary"
