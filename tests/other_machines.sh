#!/bin/sh
# Runs a test program as other machines see the server: in a network namespace of its own (made
# for this run and gone with it; inside a user namespace of its own where one may be made, as
# root without one), whose loopback interface holds 10.73.0.0/16 beside 127.0.0.1. The
# program's tests take those addresses for other machines' (QV_TEST_OTHER_MACHINES=10.73,
# tests/support/other_machines.h).
# Usage: other_machines.sh <unshare> <ip> <program> [arguments...]
# Fails when unshare or ip is missing (scripts/setup installs them); exits 77 (skipped), saying
# why, only where this machine lets no network namespace be made; a namespace whose addresses
# cannot be set fails with the reason.
unshare="$1"
ip="$2"
shift 2
for tool in "$unshare" "$ip"; do
    command -v "$tool" >/dev/null 2>&1 ||
        { echo "$tool is not installed: scripts/setup installs util-linux and iproute2"; exit 1; }
done
reasons=""
for how in "--user --map-root-user --net" "--net"; do
    # shellcheck disable=SC2086
    if said=$("$unshare" $how "$ip" link set lo up 2>&1); then
        # shellcheck disable=SC2086
        exec "$unshare" $how sh -c '
          "$0" link set lo up || { echo "the namespace'"'"'s loopback interface did not come up"; exit 1; }
          "$0" addr add 10.73.0.1/16 dev lo || { echo "the namespace'"'"'s loopback interface took no 10.73.0.0/16"; exit 1; }
          QV_TEST_OTHER_MACHINES=10.73 exec "$@"' "$ip" "$@"
    fi
    reasons="$reasons; unshare $how: $(printf '%s' "$said" | tr '\n' ' ')"
done
echo "SKIPPED: this machine lets no network namespace with its own loopback interface be made, so no test plays another machine$reasons"
exit 77
