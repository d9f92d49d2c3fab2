#!/usr/bin/env bash
# Start-up of the desktop program: time from starting the process to the page's first paint, and
# the resident memory of all its processes (the program and its web engine helpers) once the page
# has loaded. Runs under Xvfb with a private session bus and Secret Service; one warm-up start,
# then RUNS measured starts on the same settings folder (a user's usual, warm start).
#
#   bench/bench_start.sh [RUNS]          (default 7; build folder: TOLVA_BUILD, default build)
#   bench/bench_start.sh --deb dist/tolva-remote_1.0.7-1_amd64.deb [RUNS]
#                                        (the packaged program, unpacked into a scratch root)
#
# Paint time comes from the page's own clock (performance.timeOrigin + the "first-paint" entry),
# so attaching the DevTools client does not count. RSS counts shared pages once per process;
# PSS shares them out and is the fairer total.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
DEB=
if [ "${1:-}" = --deb ]; then DEB=$(realpath "$2"); shift 2; fi
RUNS=${1:-7}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/run" && chmod 700 "$scratch/run"
if [ -n "$DEB" ]; then
  dpkg-deb -x "$DEB" "$scratch/root"
  TOLVA_BUILD=$scratch/root/usr/bin
fi
export TOLVA_BUILD=${TOLVA_BUILD:-$ROOT/build}
[ -x "$TOLVA_BUILD/TolvaRemote" ] || { echo "build the program first (./tolva.sh build)" >&2; exit 1; }
echo "program: ${DEB:-$TOLVA_BUILD/TolvaRemote}"
cat >"$scratch/bench.mjs" <<'JS'
const { makeHome, startApp, waitFor } = await import(process.env.APP_MJS);
import { readFileSync, readdirSync } from 'node:fs';

const runs = Number(process.env.RUNS);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The program and every process below it.
function tree(root) {
  const parent = new Map();
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = readFileSync(`/proc/${d}/stat`, 'utf8');
      parent.set(Number(d), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch { /* gone meanwhile */ }
  }
  const out = [root];
  for (let i = 0; i < out.length; i++) for (const [pid, pp] of parent) if (pp === out[i]) out.push(pid);
  return out;
}

function kb(file, field) {
  try {
    const m = new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(readFileSync(file, 'utf8'));
    return m ? Number(m[1]) : 0;
  } catch { return 0; }
}

async function once(home) {
  const app = await startApp({ home });
  const [paint, contentful] = await waitFor(() => app.evaluate(`(() => {
    const at = (name) => { const p = performance.getEntriesByName(name)[0]; return p ? performance.timeOrigin + p.startTime : 0; };
    const fp = at('first-paint'), fcp = at('first-contentful-paint');
    return fp && fcp ? [fp, fcp] : null; })()`), { what: 'first paint' });
  await sleep(1500); // let the page settle before looking at memory
  const pids = tree(app.proc.pid);
  const rss = pids.reduce((s, p) => s + kb(`/proc/${p}/status`, 'VmRSS'), 0);
  const pss = pids.reduce((s, p) => s + kb(`/proc/${p}/smaps_rollup`, 'Pss'), 0);
  await app.stop();
  return { ms: paint - app.startedAt, fcpMs: contentful - app.startedAt, rssMiB: rss / 1024, pssMiB: pss / 1024, processes: pids.length };
}

const home = makeHome();
await once(home); // warm-up: creates the settings folder and the web storage
const results = [];
for (let i = 0; i < runs; i++) results.push(await once(home));
home.remove();

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); const m = s.length >> 1; return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };
const row = (name, xs, unit, digits) => console.log(`${name.padEnd(26)} median ${median(xs).toFixed(digits)} ${unit}  `
  + `(min ${Math.min(...xs).toFixed(digits)}, max ${Math.max(...xs).toFixed(digits)})`);
console.log(`Tolva Remote start-up, ${runs} warm starts under Xvfb`);
row('start to first paint', results.map((r) => r.ms), 'ms', 0);
row('start to contentful paint', results.map((r) => r.fcpMs), 'ms', 0);
row('resident memory (RSS sum)', results.map((r) => r.rssMiB), 'MiB', 1);
row('proportional memory (PSS)', results.map((r) => r.pssMiB), 'MiB', 1);
console.log(`processes: ${results.map((r) => r.processes).join(', ')}`);
JS

HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache" \
  XDG_RUNTIME_DIR="$scratch/run" APP_MJS="$ROOT/tests/e2e/app.mjs" RUNS="$RUNS" NODE_PATH="$ROOT/node_modules" \
  xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- sh -c '
    printf tolva | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 1
    exec node "$0"' "$scratch/bench.mjs" 2> >(grep -v "fd limit" >&2)
