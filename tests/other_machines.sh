#!/bin/sh
# Runs a test program as other machines see the server: in network namespaces of its own (a
# user namespace with a network of its own, made for this run and gone with it), whose loopback
# interface holds 10.73.0.0/16 beside 127.0.0.1. The program's tests take those addresses for
# other machines' (QV_TEST_OTHER_MACHINES=10.73, tests/support/other_machines.h).
# Usage: other_machines.sh <unshare> <ip> <program> [arguments...]
# Exit 77 (skipped) where no namespace may be made; a namespace whose addresses cannot be set
# fails with the reason.
unshare="$1"
ip="$2"
shift 2
"$unshare" --user --map-root-user --net true 2>/dev/null || { echo "no network namespace may be made here"; exit 77; }
exec "$unshare" --user --map-root-user --net sh -c '
  "$0" link set lo up || { echo "the namespace'"'"'s loopback interface did not come up"; exit 1; }
  "$0" addr add 10.73.0.1/16 dev lo || { echo "the namespace'"'"'s loopback interface took no 10.73.0.0/16"; exit 1; }
  QV_TEST_OTHER_MACHINES=10.73 exec "$@"' "$ip" "$@"
