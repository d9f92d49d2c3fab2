// OSC on the local network: the program listens on every interface with one allowed sender, and
// two test hosts in network namespaces of their own (one allowed, one not) send it oscsend's
// messages. The namespaces are made by osclan.inner.mjs, run inside a fresh network namespace.
import { test } from 'node:test';
import path from 'node:path';

import { ROOT, runInOwnNetwork } from './app.mjs';

test('on the local network only the allowed sender is answered; a stranger is counted and hears nothing', (t) => {
  runInOwnNetwork(t, path.join(ROOT, 'tests/e2e/osclan.inner.mjs'), 2, 120000);
});
