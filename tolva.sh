#!/usr/bin/env bash
# Tolva Remote: one script for the README's two commands.
#   ./tolva.sh demo   install what is missing, build, start the simulated phone and the program
#   ./tolva.sh test   install what is missing, build, run every test (what CI runs)
#   ./tolva.sh package  install what is missing, build Release, write the Debian packages into dist/
#   ./tolva.sh windows  cross-build the Qt-free parts for Windows, test them under Wine
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD
JOBS=$(nproc)

# ---- PACKAGES ----
# Debian packages the build, the tests and the demo need.
PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev qtkeychain-qt6-dev
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev libsodium-dev
  chromium xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools
  imagemagick fonts-dejavu-core x11-utils xdotool
  dpkg-dev file librsvg2-bin lintian desktop-file-utils appstream hicolor-icon-theme
  nftables iproute2 util-linux
  liblo-dev liblo-tools
  jackd2 librtmidi-dev libjack-jackd2-dev
)
# The Windows stage's: the cross compiler, Wine, GoogleTest's source. Installed on their own, so a
# machine that cannot have them still runs every other stage (the Windows one then says why not).
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine64 googletest)

say() { printf '\n== %s\n' "$*"; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  # Node may come from elsewhere than Debian (a newer npm is common); only a missing one is installed.
  command -v node >/dev/null && command -v npm >/dev/null || missing+=(nodejs npm)
  if [ ${#missing[@]} -gt 0 ]; then
    say "installing ${missing[*]}"
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
  fi
}

install_node_modules() {
  # The lock file pins playwright-core (never the playwright package, which downloads browsers).
  if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    say "installing node modules"
    npm ci --no-audit --no-fund
  fi
}

install_windows_packages() {
  local missing=()
  for p in "${WINDOWS_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    say "installing ${missing[*]}"
    { as_root apt-get update -q && as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"; } ||
      echo "could not install ${missing[*]}: the Windows stage will be skipped" >&2
  fi
}

deps() { install_packages; install_windows_packages; install_node_modules; }

configure_and_build() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

build() {
  say "building"
  configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
}

# ---- C++ tests ----
cpp_tests() {
  say "C++ tests"
  ctest --test-dir build --output-on-failure -j "$JOBS"
}

sanitizer_tests() {
  say "C++ tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  configure_and_build build-asan -DCMAKE_BUILD_TYPE=Debug -DTOLVA_HOST=OFF -DTOLVA_SANITIZE=address,undefined
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j "$JOBS"
  say "link and OSC tests under ThreadSanitizer"
  configure_and_build build-tsan -DCMAKE_BUILD_TYPE=Debug -DTOLVA_HOST=OFF -DTOLVA_SANITIZE=thread
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir build-tsan --output-on-failure -j "$JOBS" -L 'link|osc'
}

# ---- Windows ----
# The Qt-free libraries, tolva-phone.exe and their tests cross-built with mingw-w64, run under Wine
# in a network namespace of their own (loopback only), beside the Linux link paired with the
# Windows phone. Qt for Windows is not to be had here: docs/porting.md says what remains.
WINE=/usr/lib/wine/wine64
windows_unavailable() { # prints why the stage cannot run here, if it cannot
  command -v x86_64-w64-mingw32-g++-posix >/dev/null || { echo "no mingw-w64 cross compiler (g++-mingw-w64-x86-64-posix)"; return; }
  [ -x "$WINE" ] || { echo "no Wine ($WINE, package wine64)"; return; }
  [ -f /usr/src/googletest/CMakeLists.txt ] || { echo "no GoogleTest source in /usr/src/googletest (package googletest)"; return; }
  unshare -n true 2>/dev/null || { echo "cannot make a network namespace (unshare -n) for the Wine tests"; return; }
}

windows_build() { # dir, extra cmake args...
  local dir=$1; shift
  configure_and_build "$dir" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" "$@"
}

windows_ready() { # what: true when the Windows tools are here; else says why "what" is skipped
  local why
  why=$(windows_unavailable)
  [ -z "$why" ] && return 0
  say "$1 skipped: $why"
  return 1
}

windows_tests() {
  windows_ready "Windows stage" || return 0
  say "Windows: cross build with mingw-w64 (build-windows/)"
  # -O1 without debug information: the tests' own code needs no more, and at -O2 -g the cross build
  # takes three times as long. The cryptography keeps its -O3 (its own target option).
  windows_build build-windows -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG"
  say "Windows: C++ tests under Wine, and the Linux link paired with tolva-phone.exe (loopback-only namespace)"
  TOLVA_WINE="$WINE" unshare -n bash tests/windows/run_under_wine.sh "$ROOT/build-windows" "$ROOT/build"
}

windows_bench() {
  windows_ready "Windows benchmarks" || return 0
  say "building the Windows benchmarks (Release, mingw-w64)"
  windows_build build-windows-bench -DCMAKE_BUILD_TYPE=Release -DTOLVA_TESTS=OFF -DTOLVA_BENCH=ON
  say "bench_crypto and bench_link's round trip: Linux, then Windows under Wine (loopback-only namespace)"
  TOLVA_WINE="$WINE" unshare -n bash bench/bench_windows.sh "$ROOT/build-windows-bench" "$ROOT/build-bench"
}

# ---- fuzz ----
FUZZ_SECONDS=${FUZZ_SECONDS:-15}
fuzz_runs() {
  say "fuzz targets, ${FUZZ_SECONDS} s each"
  CC=clang CXX=clang++ configure_and_build build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVA_HOST=OFF \
    -DTOLVA_TESTS=OFF -DTOLVA_FUZZ=ON -DTOLVA_SANITIZE=address,undefined
  local t name corpus
  for t in build-fuzz/fuzz_*; do
    [ -x "$t" ] || continue
    name=$(basename "$t")
    corpus=$(mktemp -d)
    [ -d "tests/fuzz/corpus/$name" ] && cp -r "tests/fuzz/corpus/$name/." "$corpus/"
    echo "-- $name"
    "$t" -max_total_time="$FUZZ_SECONDS" -print_final_stats=0 "$corpus" 2>&1 | tail -n 2
    rm -rf "$corpus"
  done
}

# ---- page tests ----
web_tests() {
  say "page tests (Chromium)"
  node --test tests/web/
  say "page-test tooling on Debian 12's own nodejs (unpacked, not installed)"
  tests/web/debian-node.sh
}

# ---- e2e ----
# Runs a command with a virtual display, a private session bus and an unlocked Secret Service
# (gnome-keyring) in a scratch home, so neither the user's keyring nor settings are touched.
with_desktop_session() {
  local scratch rc=0
  scratch=$(mktemp -d)
  mkdir -p "$scratch/run" && chmod 700 "$scratch/run"
  HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
    XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/run" \
    xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- sh -c '
      printf tolva | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 1
      exec "$@"' sh "$@" || rc=$?
  rm -rf "$scratch"
  return $rc
}

e2e_tests() {
  if ! ls tests/e2e/*.test.mjs >/dev/null 2>&1; then
    say "no end-to-end tests yet"
    return 0
  fi
  say "end-to-end tests (real program under Xvfb, real Secret Service)"
  TOLVA_BUILD="$ROOT/build" with_desktop_session node --test --test-concurrency=1 tests/e2e/
}

# ---- packages ----
# Release with Debian's hardening flags, in a build folder of its own; CPack strips the binaries
# and computes their library dependencies (dpkg-shlibdeps).
build_packages() {
  say "building the Debian packages (Release)"
  local cxxflags ldflags
  cxxflags="$(DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP='-g -O2' dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  ldflags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)
  configure_and_build build-package -DCMAKE_BUILD_TYPE=Release -DTOLVA_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags"
  rm -rf build-package/packages
  (cd build-package && cpack -G DEB >/dev/null)
  mkdir -p dist
  rm -f dist/tolva-remote*.deb
  cp build-package/packages/*.deb dist/
  ls -l dist/*.deb
}

package_tests() {
  build_packages
  say "package tests (unpacked packages: files, validators, lintian, the program under Xvfb)"
  TOLVA_DIST="$ROOT/dist" with_desktop_session node --test tests/package/
}

# ---- demo ----
demo() {
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    say "no display: running the demo under Xvfb"
    TOLVA_BUILD="$ROOT/build" with_desktop_session node tools/demo/headless.mjs /tmp/tolva-demo
    echo "Screenshots are in /tmp/tolva-demo (connect.png: the phone listed; paired.png: after pairing)."
    return
  fi
  say "starting the simulated phone and Tolva Remote"
  # The phone's console stays in view, each line marked as the phone's: after three wrong codes
  # it makes a new one, and the user must see it.
  local log phone_pid
  log=$(mktemp)
  ./build/tolva-phone > >(tee "$log" | sed -u 's/^/[phone] /') 2>&1 &
  phone_pid=$!
  for _ in $(seq 50); do grep -q '^Code: ' "$log" && break; kill -0 "$phone_pid" 2>/dev/null || break; sleep 0.1; done
  if ! grep -q '^Code: ' "$log"; then
    echo "The simulated phone did not start (is port 47830 in use?)." >&2
    kill "$phone_pid" 2>/dev/null || true
    rm -f "$log"
    return 1
  fi
  echo "In Tolva Remote: pick \"HP Simulasi\", press Continue, type the phone's code and press Connect."
  echo "The phone's lines keep coming here, marked [phone] (a new code, too). Close the window to end."
  ./build/TolvaRemote || true
  kill "$phone_pid" 2>/dev/null || true
  wait "$phone_pid" 2>/dev/null || true
  rm -f "$log"
}

# ---- screenshots ----
# Every screenshot in docs/ again, from the real program under Xvfb (the tests that show each
# screen write them when TOLVA_SHOTS names a folder), and the two of the smallest window from the
# page tests. Written to a scratch folder first, then copied under the names docs/ uses.
SHOT_NAMES=(
  connect-list-en-1280x820:connect-screen mixer-1280x820 mixer-720x480
  editor-eq editor-comp editor-harmonizer editor-strip dock-controls dock-pads picker
  send-knob-menu copy-dialog paste-dialog strip-menu name-dialog
  reconnect-en-1280x820:reconnect-en reconnect-id-1280x820:reconnect-id
  manual-en manual-en-dock manual-id manual-id-troubleshooting
  mixer-file-preview status-bar-720x480 connect-crowded-720x480
)
shots() {
  say "screenshots from the real program (docs/)"
  local out entry from to
  out=$(mktemp -d)
  TOLVA_SHOTS="$out" TOLVA_BUILD="$ROOT/build" with_desktop_session node --test --test-concurrency=1 \
    tests/e2e/look.test.mjs tests/e2e/dock.test.mjs tests/e2e/inserts.test.mjs tests/e2e/sends.test.mjs \
    tests/e2e/paste.test.mjs tests/e2e/names.test.mjs tests/e2e/reconnect.test.mjs tests/e2e/manual.test.mjs \
    tests/e2e/files.test.mjs
  TOLVA_SHOTS="$out" node --test tests/web/access.test.mjs
  for entry in "${SHOT_NAMES[@]}"; do
    from=${entry%%:*}; to=${entry#*:}
    cp "$out/$from.png" "docs/$to.png"
    echo "docs/$to.png"
  done
  rm -rf "$out"
}

# ---- bench ----
# Every benchmark, with its anchor beside it: libsodium for the cryptography, plain TCP for the
# link, the 16.7 ms frame for the page. Figures print as median and spread; nothing is asserted.
bench() {
  say "building the benchmarks (Release)"
  configure_and_build build-bench -DCMAKE_BUILD_TYPE=Release -DTOLVA_TESTS=OFF -DTOLVA_BENCH=ON
  local b
  say "bench_crypto (beside libsodium)"
  build-bench/bench_crypto --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
  # The link benchmark times each round trip itself and prints median and p99 beside plain TCP.
  say "bench_link (beside plain TCP)"
  build-bench/bench_link
  windows_bench
  say "bench_phone"
  build-bench/bench_phone --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
  # The page benchmarks take the generated documents (the manual) from the benchmark build.
  for b in bench_i18n bench_build bench_picker bench_paste bench_meters bench_editor bench_pictures bench_dock bench_manual; do
    say "$b (Chromium)"
    TOLVA_BUILD="$ROOT/build-bench" node "bench/$b.mjs"
  done
  say "bench_start (the real program under Xvfb)"
  TOLVA_BUILD="$ROOT/build-bench" bench/bench_start.sh
  build_packages
  say "bench_start (the packaged program, unpacked)"
  bench/bench_start.sh --deb "$(ls dist/tolva-remote_*.deb)"
  say "bench_fader_e2e (the real program and the simulated phone)"
  TOLVA_BUILD="$ROOT/build-bench" with_desktop_session node bench/bench_fader_e2e.mjs
  say "bench_osc (the real program, the simulated phone, beside plain UDP)"
  TOLVA_BUILD="$ROOT/build-bench" with_desktop_session node bench/bench_osc.mjs 200
  say "bench_longtasks (the real program and the simulated phone for a minute: long tasks, longest frame)"
  TOLVA_BUILD="$ROOT/build-bench" with_desktop_session node bench/bench_longtasks.mjs 60
  say "bench_reconnect (the real program, the simulated phone killed and started again)"
  TOLVA_BUILD="$ROOT/build-bench" with_desktop_session node bench/bench_reconnect.mjs 10
  say "bench_files (a full mixer saved, opened, applied to the simulated phone)"
  TOLVA_BUILD="$ROOT/build-bench" with_desktop_session node bench/bench_files.mjs 5
  say "bench_midi (the real program, a controller on JACK's dummy back end)"
  TOLVA_BUILD="$ROOT/build-bench" with_desktop_session node bench/bench_midi.mjs 200
  say "bench_flood (the real program under a flood of 700 KB control-byte lines)"
  TOLVA_BUILD="$ROOT/build-bench" with_desktop_session node bench/bench_flood.mjs 5
}

case "${1:-}" in
  demo) deps; build; demo ;;
  test) deps; build; cpp_tests; windows_tests; sanitizer_tests; fuzz_runs; web_tests; e2e_tests; package_tests; say "all tests passed" ;;
  build) deps; build ;;
  shots) deps; build; shots ;;
  bench) deps; bench ;;
  package) install_packages; build_packages ;;
  windows) deps; build; windows_tests ;;
  *) echo "usage: $0 demo|test|build|bench|package|windows|shots" >&2; exit 2 ;;
esac
