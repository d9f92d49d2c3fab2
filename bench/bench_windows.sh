#!/usr/bin/env bash
# bench_crypto and bench_link's round trip built for Windows, under Wine, each right after the
# same benchmark's Linux build in the same run. Started by ./tolva.sh bench inside a network
# namespace of its own (loopback only).
#   bench_windows.sh WINDOWS_BENCH_DIR LINUX_BENCH_DIR
set -euo pipefail
win=$1 linux=$2
. "$(dirname "$0")/../tests/windows/wine_env.sh"

# Wine writes CR LF.
under_wine() { echo "\$ wine $*"; "$WINE" "$@" | tr -d '\r'; }

echo "-- bench_crypto, Linux build (Google Benchmark, beside libsodium)"
echo "\$ $linux/bench_crypto --benchmark_repetitions=10 --benchmark_report_aggregates_only=true"
"$linux/bench_crypto" --benchmark_repetitions=10 --benchmark_report_aggregates_only=true | sed -n '/^median, ns/,$p'
echo "-- bench_crypto, Windows build under Wine (bench/minibench timing loop, no libsodium)"
under_wine "$win/bench_crypto.exe" --benchmark_repetitions=10 --benchmark_report_aggregates_only=true | sed -n '/^median, ns/,$p'

echo "-- bench_link round trip, Linux build"
echo "\$ $linux/bench_link --benchmark_filter=PLineRoundTrip"
"$linux/bench_link" --benchmark_filter=PLineRoundTrip | grep -E '^(60-byte|  the same)'
echo "-- bench_link round trip, Windows build under Wine (Wine's socket layer)"
under_wine "$win/bench_link.exe" --benchmark_filter=PLineRoundTrip | grep -E '^(60-byte|  the same)'
