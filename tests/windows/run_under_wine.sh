#!/usr/bin/env bash
# Runs the Windows build's tests under Wine, and the Linux link against tolva-phone.exe, inside the
# network namespace that ./tolva.sh windows makes for it (loopback only; see wine_env.sh).
#   run_under_wine.sh BUILD_WINDOWS_DIR LINUX_BUILD_DIR
set -uo pipefail
win=$1 linux=$2
. "$(dirname "$0")/wine_env.sh"
logs=$(mktemp -d /tmp/tolva-wine-logs-XXXXXX)
trap 'wine_cleanup; rm -rf "$logs"' EXIT

# Wine binds a datagram socket asked for 127.0.0.x to every address and sends from 127.0.0.1, so
# the one case that tells beacon senders apart by their 127.0.0.x address cannot hold under it.
declare -A filter=(
  [remotelink_discovery_test]='-Discovery.beacons_from_several_senders_are_listed_under_their_sender_addresses'
)

# The test programs run side by side: each spends most of its time waiting on sockets.
names=()
for exe in "$win"/*_test.exe; do
  name=$(basename "$exe" .exe)
  names+=("$name")
  args=()
  [ -n "${filter[$name]:-}" ] && args+=("--gtest_filter=${filter[$name]}")
  timeout 300 "$WINE" "$exe" "${args[@]}" >"$logs/$name.log" 2>&1 &
done
names+=(windows_phone_interop_test)
TOLVA_WINE="$WINE" TOLVA_WINDOWS_PHONE="$win/tolva-phone.exe" \
  timeout 300 "$linux/windows_phone_interop_test" >"$logs/windows_phone_interop_test.log" 2>&1 &

for pid in $(jobs -p); do wait "$pid"; done
passed=0 failed=0
for name in "${names[@]}"; do
  # Wine writes CR LF; the summaries are read without the CR.
  log=$(tr -d '\r' <"$logs/$name.log")
  ok=$(sed -nE 's/^\[  PASSED  \] ([0-9]+) tests?\..*/\1/p' <<<"$log")
  bad=$(sed -nE 's/^ ?([0-9]+) FAILED TESTS?$/\1/p' <<<"$log")
  passed=$((passed + ${ok:-0}))
  if [ -n "$ok" ] && [ -z "$bad" ]; then
    echo "-- $name: ${ok} passed in $(grep -oE '[0-9]+ ms total' <<<"$log" | tail -n 1)"
  else
    failed=$((failed + ${bad:-1}))  # a program that ended without a summary counts as one failure
    echo "-- $name FAILED:"
    grep -vE '^\[       OK \]|^\[ RUN      \]' <<<"$log" | tail -n 40
  fi
done
echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
