// From a fader write on the page to the simulated phone having it, in the real program; one full
// mixer build in the program's own engine; and one paste of a full channel strip chain there, as
// bench_paste.mjs takes it headless, its messages going to the simulated phone. Then a fader moved
// on the phone (its console) to the start of the frame that draws it, with the phone's state and
// with every strip's inserts and sends filled: the two clocks are this machine's one wall clock.
// The phone's receipt is seen by its echo (it applies the line, then reports it back with our tag),
// so the figure is the round trip page -> host -> phone -> host -> page: an upper bound of the one
// way. Needs a display and a session bus with an unlocked Secret Service, as the end-to-end tests:
//   xvfb-run -a dbus-run-session -- sh -c 'printf pw | gnome-keyring-daemon --unlock --components=secrets;
//     node bench/bench_fader_e2e.mjs [writes]'
// TOLVA_BUILD picks the build folder (default build).
import { makeHome, startApp, startPhone, waitFor } from '../tests/e2e/app.mjs';
import { fullChain, fullInserts, fullSends } from './states.mjs';
import { pasteRuns, report as pasteReport } from './paste_runs.mjs';

const runs = Number(process.argv[2]) || 200;
const home = makeHome();
const phone = await startPhone({ code: '161803', interval: 0, console: true });
const app = await startApp({ home });
try {
  await app.call('rmConnect', '127.0.0.1', phone.port, phone.code);
  await waitFor(() => app.evaluate(`document.querySelectorAll('#app .c').length >= 14`), { what: 'the mixer' });
  const tag = JSON.parse((await app.waitEvent('rm', (l) => l.includes('"welcome"'))).payload).tag;
  const r = await app.evaluate(`(async () => {
    const tag = ${JSON.stringify(tag)}, n = ${runs}, times = [];
    let waiting = null;
    window.__JUCE__.backend.addEventListener('rm', (line) => {
      if (!waiting || line.indexOf('"FADER|Mic 1"') < 0) return;
      const m = JSON.parse(line);
      if (m.t === 'p' && m.o === tag && m.v === waiting.v) { const w = waiting; waiting = null; w.done(performance.now() - w.t0); }
    });
    for (let i = 0; i < n; i++) {
      const v = -30 + (i % 40) * 0.5;
      times.push(await new Promise((done) => { waiting = { v, done, t0: performance.now() }; AM.p('FADER|Mic 1', v); }));
    }
    return times;
  })()`);
  const t = r.slice().sort((a, b) => a - b);
  const pick = (q) => t[Math.min(t.length - 1, Math.ceil(q * t.length) - 1)];
  console.log(`fader write to the phone's echo (round trip), ${t.length} writes`);
  console.log(`median ${pick(0.5).toFixed(2)} ms  p95 ${pick(0.95).toFixed(2)} ms  min ${t[0].toFixed(2)} ms  max ${t[t.length - 1].toFixed(2)} ms` +
    '  (frame budget 16.7 ms; page clock resolution 0.1 ms)');
  // A fader moved on the phone, to the frame that shows it: the page's frame starts (as wall-clock
  // time) against the moment this process wrote the change to the phone's console.
  const phoneToScreen = async (label) => {
    await app.evaluate(`(() => {
      if (window.__drawnAt) return (window.__drawnAt = {}, true);
      window.__drawnAt = {};
      window.__JUCE__.backend.addEventListener('rm', (line) => {
        if (line.indexOf('"FADER|Guest"') < 0) return;
        const m = JSON.parse(line);
        if (m.t !== 'p' || m.o) return;
        requestAnimationFrame(() => { window.__drawnAt[m.v] = performance.timeOrigin + performance.now(); });
      });
      return true;
    })()`);
    const times = [];
    for (let i = 0; i < 60; i++) {
      const v = -40 + (i % 40) * 0.5 + (i >= 40 ? 0.25 : 0);
      const t0 = performance.timeOrigin + performance.now();
      phone.changeOnPhone('FADER|Guest', v);
      await waitFor(() => app.evaluate(`window.__drawnAt[${v}] !== undefined`), { what: 'the phone\'s fader on screen' });
      const at = await app.evaluate(`window.__drawnAt[${v}]`);
      const shown = await app.evaluate(`document.querySelector('#app .c[data-cn="Guest"] .trk').getAttribute('aria-valuenow')`);
      if (Number(shown) !== v) throw new Error(`the mixer shows ${shown}, the phone moved to ${v}`);
      times.push(at - t0);
      await new Promise((r) => setTimeout(r, 60));
    }
    times.sort((x, y) => x - y);
    console.log(`a fader moved on the phone to the frame that draws it, ${label}, ${times.length} changes:` +
      ` median ${times[Math.ceil(times.length / 2) - 1].toFixed(2)} ms  p95 ${times[Math.ceil(times.length * 0.95) - 1].toFixed(2)} ms` +
      `  max ${times[times.length - 1].toFixed(2)} ms  (frame budget 16.7 ms)`);
  };
  await phoneToScreen('the phone\'s state');

  // The same full builds as bench_build.mjs, here in the program's own engine: from the phone's
  // state, then with all six insert slots of every strip filled, then with every send filled too;
  // each one with a name changed before every build (the measuring pass runs: a new state, a name,
  // a slot) and as it stands (the measured sizes hold: a resize, a rebuild after a held control).
  const builds = (measured) => app.evaluate(`(async () => {
    const times = [];
    for (let i = 0; i < 45; i++) {
      if (${measured}) AM.direct('NAME|Mic 1', i % 2 ? 'Mic satu' : 'Mic one');
      const t0 = performance.now(); AM.build(); void document.getElementById('app').offsetHeight;
      if (i >= 5) times.push(performance.now() - t0);
      await new Promise((r) => setTimeout(r, 0));
    }
    if (${measured}) { AM.direct('NAME|Mic 1', 'Mic 1'); AM.build(); }
    return times.sort((x, y) => x - y);
  })()`);
  const report = async (label) => {
    for (const measured of [true, false]) {
      const b = await builds(measured);
      console.log(`build ${measured ? 'that measures (two passes)' : 'with the sizes known (one pass)'} in the program's engine,` +
        ` ${label}, ${b.length} runs: median ${b[Math.ceil(b.length / 2) - 1].toFixed(2)} ms` +
        `  p95 ${b[Math.ceil(b.length * 0.95) - 1].toFixed(2)} ms`);
    }
  };
  await report('the phone\'s state');
  await app.evaluate(`(Object.assign(AM.ST, ${JSON.stringify(fullInserts())}), true)`);
  await report('every strip\'s inserts filled');
  await app.evaluate(`(Object.assign(AM.ST, ${JSON.stringify(fullSends())}), true)`);
  await report('every strip\'s inserts and sends filled');
  await app.evaluate(`(AM.build(), true)`);
  await phoneToScreen('every strip\'s inserts and sends filled');
  // Each paste sends its messages to the phone; the pause after it lets their echoes land before
  // the next one is timed.
  await app.evaluate(`(Object.assign(AM.ST, ${JSON.stringify(fullChain())}), AM.build(), true)`);
  pasteReport('the program\'s engine', await app.evaluate(`(${pasteRuns.toString()})({ runs: 40, warm: 5, gapMs: 150 })`));
} finally {
  await app.stop();
  await phone.stop();
  home.remove();
}
