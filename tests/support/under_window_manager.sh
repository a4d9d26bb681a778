#!/bin/sh
# Runs a window test program on an X screen of its own under the openbox window manager, which
# gives the keyboard focus to each new window as a timer's desktop does. The focus tests see
# there what a desktop does, not what a bare X server does. Arguments: the program and its own.
set -u
command -v openbox >/dev/null 2>&1 || { echo "openbox is not installed (scripts/setup)"; exit 1; }
ready=$(mktemp -u "${TMPDIR:-/tmp}/qv-openbox-ready.XXXXXX")
exec xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
    ready=$1
    shift
    openbox --sm-disable --startup "touch $ready" >/dev/null 2>&1 &
    wm=$!
    i=0
    while [ ! -e "$ready" ] && [ $i -lt 300 ]; do
        sleep 0.1
        i=$((i + 1))
    done
    if [ ! -e "$ready" ]; then
        echo "openbox did not start within 30 s"
        kill $wm 2>/dev/null
        exit 1
    fi
    rm -f "$ready"
    "$@"
    status=$?
    kill $wm 2>/dev/null
    wait $wm 2>/dev/null
    exit $status' sh "$ready" "$@"
