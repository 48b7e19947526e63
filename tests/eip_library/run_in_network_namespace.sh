#!/bin/sh
# Runs the multicast I/O tests inside a network namespace of their own, whose loopback takes
# multicast: group datagrams cannot reach any other network from there. Without the right to
# make a namespace the tests are skipped (exit 77), and say why.
program="$1"
if ! unshare --net true 2>/dev/null && ! unshare --net --map-root-user true 2>/dev/null; then
  echo "SKIPPED: no network namespace can be made here (needs root or user namespaces)"
  exit 77
fi
flags="--net"
unshare --net true 2>/dev/null || flags="--net --map-root-user"
# shellcheck disable=SC2086
exec unshare $flags sh -c '
  ip link set lo up && ip link set lo multicast on &&
  ip route add 224.0.0.0/4 dev lo src 127.0.0.1 || { echo "cannot set up the namespace loopback"; exit 1; }
  QUILLMAR_IO_NAMESPACE=1 exec "$0" --gtest_filter="IoMulticast.*"' "$program"
