// A real network drop: the simulated phone in a network namespace of its own, on a bridge with
// the program's namespace (addresses of the test's own, beacons by real broadcast), its link cut
// with nftables for 10 s mid-session, and then the phone started again at a new address of that
// network. The namespaces are made here: this file runs netdrop.inner.mjs inside a fresh network
// namespace with its own display and session bus, and skips, saying why, where that cannot be done.
import { test } from 'node:test';
import path from 'node:path';

import { ROOT, runInOwnNetwork } from './app.mjs';

test('a link cut for 10 s mid-session ends by silence, is retried, and comes back; so does the phone at a new address', (t) => {
  runInOwnNetwork(t, path.join(ROOT, 'tests/e2e/netdrop.inner.mjs'), 2);
});
