// The real program against a hostile phone: the simulated phone's fault modes play a phone that
// means harm. After each, the program is still up and answers a bridge call; a refusal in the
// words of a failed pairing proof, sent in plain text before the key exchange, leaves the
// pairing in place. Figures (memory under the flood, the longest bridge call under the slow
// reader, "rmPhones" with the table full) are printed for the record, never asserted.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

import { makeHome, startApp, startPhone, secretLookup, waitFor } from './app.mjs';
import { measureFlood, startFloodingPhone } from './flood.mjs';

const UNVERIFIED = 'HP tidak terverifikasi (bukan HP yang dipasangkan)';
const LOST = 'sambungan ke HP terputus';
const UID = 'feedface00000000000000000000beef';

const rssKiB = (pid) => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
const report = (what, value) => console.log(`# ${what}: ${value}`);

describe('a hostile phone against the real program', () => {
  let home;
  let app;
  const phones = [];

  const phone = async (opts) => {
    const p = await startPhone({ code: '314159', interval: 0, ...opts });
    phones.push(p);
    return p;
  };
  const stillUp = async () => {
    const info = await app.call('rmInfo');
    assert.equal(info.ver, '1.0.7');
  };
  const connectByCode = async (p, address) => {
    const from = (await app.events()).length;
    assert.equal(await app.call('rmConnect', address, p.port, p.code), true);
    return from;
  };

  before(async () => {
    home = makeHome();
    app = await startApp({ home });
  });

  after(async () => {
    await app?.stop();
    for (const p of phones) await p.stop();
    home?.remove();
  });

  const cases = [
    {
      what: 'a welcome nested 100,000 deep is refused like a damaged line and pairs nothing',
      opts: { fault: 'deep-welcome', listen: '127.0.0.2' },
      async run(p) {
        const from = await connectByCode(p, '127.0.0.2');
        await app.waitEvent('rm', (l) => l.includes('"state"'), { from });
        const shown = (await app.events()).slice(from).map((e) => e.payload);
        assert.equal(shown[0], 'null');
        assert.equal(home.settings()['uidForIp_127.0.0.2'], undefined);
      },
    },
    {
      what: 'a flood of lines is held back by TCP and the program stays within bounds',
      opts: { fault: 'flood', faultRecord: 4, listen: '127.0.0.4' },
      async run(p) {
        const before = rssKiB(app.proc.pid);
        const from = await connectByCode(p, '127.0.0.4');
        await app.waitEvent('rm', (l) => l.includes('"t":"m"'), { from });
        let peak = before;
        const end = Date.now() + 4000;
        while (Date.now() < end) {
          peak = Math.max(peak, rssKiB(app.proc.pid));
          await new Promise((r) => setTimeout(r, 100));
        }
        report('program RSS before / peak under the flood (KiB)', `${before} / ${peak}`);
        await stillUp();
      },
    },
    {
      what: 'a phone that reads slowly ends the connection as lost and never holds the program',
      opts: { fault: 'slow-reader', listen: '127.0.0.5' },
      async run(p) {
        const from = await connectByCode(p, '127.0.0.5');
        await app.waitEvent('rm', (l) => l.includes('"state"'), { from });
        const longest = await app.evaluate(`(async () => {
          const line = JSON.stringify({ t: 'set', pl: 'Comp@Mic 1', n: 'Ratio', v: 'x'.repeat(4000) });
          let longest = 0;
          // Until the program gives the phone up: the socket buffers must fill first, which takes
          // the page longer the slower the machine lets it send (about 12 s on a loaded two-core
          // one); the bound is only there so that a program that never gives up fails.
          const end = Date.now() + 60000;
          while (Date.now() < end && !window.__e2e.events.some((e) => e.name === 'rmclosed')) {
            const t0 = performance.now();
            await window.__e2e.call('rmSend', [line], 10000);
            longest = Math.max(longest, performance.now() - t0);
          }
          return longest;
        })()`);
        report('longest rmSend round trip under the slow reader (ms)', longest.toFixed(1));
        const closed = await app.waitEvent('rmclosed', () => true, { from });
        assert.equal(closed.payload, LOST);
      },
    },
    {
      what: 'spoofed beacons from 2000 senders leave a bounded phone list',
      opts: { fault: 'spoof-beacons', faultRecord: 2000, interval: 500, listen: '127.0.0.6' },
      async run() {
        const list = await waitFor(async () => {
          const l = await app.call('rmPhones');
          return l.length >= 200 && l;
        }, { what: 'a full phone list', timeoutMs: 15000 });
        assert.ok(list.length <= 256, `${list.length} phones listed`);
        const times = [];
        for (let i = 0; i < 20; i++) {
          const t0 = Date.now();
          await app.call('rmPhones');
          times.push(Date.now() - t0);
        }
        times.sort((a, b) => a - b);
        report('rmPhones round trip with the table full, median / max (ms)', `${times[10]} / ${times[19]}`);
      },
    },
  ];

  test('a flood of 700 KB lines of control bytes leaves page calls answered and "Putuskan" in force', async () => {
    const p = await startFloodingPhone(60);
    phones.push(p);
    try {
      const f = await measureFlood(app, p, { probeMs: 2000 });
      report('under the control-byte flood: longest page call / "Putuskan" to session end (ms)',
        `${f.longestCallMs.toFixed(1)} / ${f.putuskanMs}`);
      report('under the control-byte flood: peak program / web engine helpers RSS (MiB)',
        `${f.programPeakMiB.toFixed(0)} / ${f.helpersPeakMiB.toFixed(0)}`);
      assert.ok(f.calls > 1);
      assert.equal(f.answer.ver, '1.0.7');
      assert.equal(await app.evaluate(`document.getElementById('on').hidden`), true, 'the mixer is gone');
      await stillUp();
    } finally {
      await p.stop();
    }
  });

  for (const c of cases) {
    test(c.what, async () => {
      const p = await phone(c.opts);
      try {
        await c.run(p);
        await stillUp();
      } finally {
        await app.call('rmDisconnect');
        await p.stop();
      }
    });
  }

  test('a plain refusal in the words of a failed proof leaves the pairing in place', async () => {
    const real = await phone({ uid: UID, listen: '127.0.0.3' });
    const from = await connectByCode(real, '127.0.0.3');
    await app.waitEvent('rm', (l) => l.includes('"welcome"'), { from });
    await waitFor(async () => (await secretLookup(`tok_${UID}`)).trim().length === 64, { what: 'the stored token' });
    await app.call('rmDisconnect');
    await real.stop();

    const spoof = await phone({ fault: 'refuse-hi', faultText: UNVERIFIED, listen: '127.0.0.3' });
    const at = (await app.events()).length;
    await app.call('rmConnect', '127.0.0.3', spoof.port, '');
    const closed = await app.waitEvent('rmclosed', () => true, { from: at });
    assert.equal(closed.payload, UNVERIFIED);
    assert.equal(home.settings()['uidForIp_127.0.0.3'], UID);
    assert.equal((await secretLookup(`tok_${UID}`)).trim().length, 64);
    await stillUp();
  });
});
