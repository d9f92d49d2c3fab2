// A real network drop: the simulated phone in a network namespace of its own, on a bridge with
// the program's namespace (addresses of the test's own, beacons by real broadcast), its link cut
// with nftables for 10 s mid-session, and then the phone started again at a new address of that
// network. The namespaces are made here: this file runs netdrop.inner.mjs inside a fresh network
// namespace with its own display and session bus, and skips, saying why, where that cannot be done.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import path from 'node:path';

import { ROOT, BUILD } from './app.mjs';

// What the inner test needs from the system; the first missing piece is the reason to skip.
function missing() {
  const checks = [
    ['unshare', ['-n', 'true'], 'network namespaces cannot be made here (unshare -n failed; needs root or user namespaces)'],
    ['nsenter', ['--version'], 'nsenter (util-linux) is not installed'],
    ['ip', ['-V'], 'ip (iproute2) is not installed'],
    ['nft', ['--version'], 'nft (nftables) is not installed'],
  ];
  for (const [cmd, args, why] of checks) {
    const r = spawnSync(cmd, args, { stdio: 'ignore' });
    if (r.error || r.status !== 0) return why;
  }
  return '';
}

test('a link cut for 10 s mid-session ends by silence, is retried, and comes back; so does the phone at a new address', (t) => {
  const why = missing();
  if (why) {
    process.stderr.write(`network-drop test skipped: ${why}\n`);
    t.skip(why);
    return;
  }
  const inner = path.join(ROOT, 'tests/e2e/netdrop.inner.mjs');
  const script = 'ip link set lo up && source <(sed -n "/^with_desktop_session()/,/^}/p" "$TOLVA_ROOT/tolva.sh") '
    + '&& with_desktop_session node --test "$TOLVA_INNER"';
  // A test runner of its own, not a child of this one.
  const env = { ...process.env, TOLVA_ROOT: ROOT, TOLVA_BUILD: BUILD, TOLVA_INNER: inner };
  delete env.NODE_TEST_CONTEXT;
  const r = spawnSync('unshare', ['-n', 'bash', '-c', script], {
    env,
    encoding: 'utf8', timeout: 240000,
  });
  const out = (r.stdout || '') + (r.stderr || '');
  assert.equal(r.status, 0, `the inner test failed:\n${out.split('\n').filter((l) => !/dbus-daemon/.test(l)).join('\n')}`);
  assert.match(out, /# pass 2/);
});
