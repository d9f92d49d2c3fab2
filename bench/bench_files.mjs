// Mixer files in the real program with the simulated phone, on a full state (every strip's six
// inserts, every parameter of each set away from its default, every send filled): saving it to a
// file, opening the file against a phone whose every value differs (to the preview on screen),
// and applying all of it to the phone, end to end (until the phone's echo of the last change is
// back), beside the phone's own full-state line (its welcome to its state on a reconnect).
// Needs a display and a session bus with an unlocked Secret Service, as the end-to-end tests:
//   xvfb-run -a dbus-run-session -- sh -c 'printf pw | gnome-keyring-daemon --unlock --components=secrets;
//     node bench/bench_files.mjs [runs]'
// TOLVA_BUILD picks the build folder (default build).
import path from 'node:path';
import { statSync } from 'node:fs';

import { makeHome, startApp, startPhone, waitFor } from '../tests/e2e/app.mjs';
import { fullInserts, fullSends } from './states.mjs';

const runs = Number(process.argv[2]) || 5;
const home = makeHome();
const file = path.join(home.dir, 'full.tolvamix');
const phone = await startPhone({ code: '161803', interval: 0, uid: 'be0c' });
const app = await startApp({ home, env: { TOLVA_TEST_FILE_DIALOG: file } });

// The page's side: every parameter of every filled slot written with a value of its range chosen
// by `k`, so two values of k differ everywhere; resolves once the phone has echoed all of them.
const FILL = `(k) => new Promise((done) => {
  const tag = window.__benchTag, writes = [];
  for (const [key, v] of Object.entries(window.__full)) writes.push(() => AM.p(key, key.startsWith('SEND|') ? v - 4 * k : v));
  for (const [key, v] of Object.entries(AM.ST)) {
    if (!key.startsWith('SLOT|') || v === '-') continue;
    const n = key.split('|')[1];
    const ids = v === 'Channel Strip' ? ['Denoise', 'Expander', 'EQ', 'De-Esser', 'Comp', 'Limiter'].map((f) => f + '@' + n)
      : v === 'Meter Suite' ? [] : [v + '@' + n];
    for (const id of ids) for (const p of AM.paramsOf(AM.defOf(id))) {
      const x = p.k === 'n' ? p.mn + (p.mx - p.mn) * (k ? 0.25 : 0.75) : (k ? 0 : p.o.length - 1);
      writes.push(() => AM.set(id, p.n, p.k === 'n' ? Math.round(x * 100) / 100 : x, true));
    }
  }
  let echoes = 0;
  const off = window.__JUCE__.backend.addEventListener('rm', (line) => {
    if (line.indexOf(tag) >= 0 && ++echoes === writes.length) { window.__JUCE__.backend.removeEventListener(off); done(writes.length); }
  });
  writes.forEach((w) => w());
})`;

const stats = (xs) => {
  const t = xs.slice().sort((a, b) => a - b);
  return `median ${t[Math.ceil(t.length / 2) - 1].toFixed(1)} ms  min ${t[0].toFixed(1)}  max ${t[t.length - 1].toFixed(1)}`;
};

try {
  await app.call('rmConnect', '127.0.0.1', phone.port, phone.code);
  await waitFor(() => app.evaluate(`document.querySelectorAll('#app .c').length >= 14`), { what: 'the mixer' });
  const tag = JSON.parse((await app.waitEvent('rm', (l) => l.includes('"welcome"'))).payload).tag;
  await app.evaluate(`(window.__benchTag = ${JSON.stringify(JSON.stringify(tag))}, window.__full = ${JSON.stringify({ ...fullInserts(), ...fullSends() })}, true)`);
  await app.evaluate(`(${FILL})(0).then(() => { AM.build(); return true; })`);

  const save = [], preview = [], apply = [], anchor = [];
  let writes = 0, keys = 0, bytes = 0, stateBytes = 0;
  for (let i = 0; i < runs; i++) {
    await app.evaluate(`(${FILL})(${i % 2})`);
    save.push(await app.evaluate(`(async () => { const t0 = performance.now(); await AM.saveMixer(); return performance.now() - t0; })()`));
    bytes = statSync(file).size;
    // The phone moves every value away from the file's.
    await app.evaluate(`(${FILL})(${(i + 1) % 2})`);
    preview.push(await app.evaluate(`(async () => { const t0 = performance.now(); await AM.openMixerFile();
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return performance.now() - t0; })()`));
    const r = await app.evaluate(`new Promise((done) => {
      const tag = window.__benchTag, rows = document.querySelectorAll('.ckl .ckr').length;
      let want = 0, echoes = 0, t0 = 0;
      const off = window.__JUCE__.backend.addEventListener('rm', (line) => {
        if (line.indexOf(tag) >= 0 && ++echoes === want) { window.__JUCE__.backend.removeEventListener(off); done({ ms: performance.now() - t0, writes: want, rows }); }
      });
      const st = document.getElementById('ost');
      new MutationObserver((m, o) => { const x = /applied: (\\d+)/.exec(st.textContent); if (x) { want = Number(x[1]); o.disconnect(); if (echoes >= want) done({ ms: performance.now() - t0, writes: want, rows }); } })
        .observe(st, { childList: true, subtree: true, characterData: true });
      t0 = performance.now();
      [...document.querySelectorAll('.ckl .ckf button')].pop().click();
    })`);
    apply.push(r.ms);
    writes = r.writes;
    keys = r.rows;
    // The phone's own full state, sent whole after its welcome on a reconnect.
    await app.evaluate(`(window.__stateLine = new Promise((done) => { let t0 = 0;
      const off = window.__JUCE__.backend.addEventListener('rm', (line) => {
        if (line.indexOf('"welcome"') >= 0) { t0 = performance.now(); window.__benchTag = JSON.stringify(JSON.parse(line).tag); }
        else if (t0 && line.indexOf('"t":"state"') >= 0) { window.__JUCE__.backend.removeEventListener(off); done({ ms: performance.now() - t0, bytes: line.length }); }
      }); }), true)`);
    await app.call('rmConnect', '127.0.0.1', phone.port, '');
    const line = await app.evaluate('window.__stateLine');
    stateBytes = line.bytes;
    anchor.push(line.ms);
    await waitFor(() => app.evaluate(`document.body.classList.contains('conn') && document.querySelectorAll('#app .c').length >= 14`), { what: 'the mixer again' });
  }
  console.log(`node bench/bench_files.mjs ${runs}: a full state, file of ${(bytes / 1024).toFixed(0)} KiB; ${writes} changes in ${keys} preview rows`);
  console.log(`save (the file built, checked, written): ${stats(save)}`);
  console.log(`open to the preview on screen (read, checked twice, compared, drawn): ${stats(preview)}`);
  console.log(`apply all to the phone, to the echo of the last change: ${stats(apply)}  (${(apply.reduce((a, b) => a + b, 0) / apply.length / writes * 1000).toFixed(0)} µs a change)`);
  console.log(`anchor: the phone's own full-state line (${(stateBytes / 1024).toFixed(0)} KiB), from its welcome to the state handled and the mixer mounted: ${stats(anchor)}`);
} finally {
  await app.stop();
  await phone.stop();
  home.remove();
}
