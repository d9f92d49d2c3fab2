// The real program and the simulated phone together for a minute, as a user sees them: the phone
// moves one of its faders every second and reports meters ten times a second, and the page moves
// a fader of its own every 200 ms, as a user's drag does. A PerformanceObserver in the page counts
// the long tasks (over 50 ms, Chromium's own mark) and the longest gap between two frames.
// Needs a display and a session bus with an unlocked Secret Service, as the end-to-end tests:
//   xvfb-run -a dbus-run-session -- sh -c 'printf pw | gnome-keyring-daemon --unlock --components=secrets;
//     node bench/bench_longtasks.mjs [seconds]'
// TOLVA_BUILD picks the build folder (default build). Goal: no long task, no frame over 33 ms.
import { makeHome, startApp, startPhone, waitFor } from '../tests/e2e/app.mjs';

const seconds = Number(process.argv[2]) || 60;
const home = makeHome();
const phone = await startPhone({ code: '161803', interval: 0, changes: 1000 });
const app = await startApp({ home });
try {
  await app.call('rmConnect', '127.0.0.1', phone.port, phone.code);
  await waitFor(() => app.evaluate(`document.querySelectorAll('#app .c').length >= 14`), { what: 'the mixer' });
  // Let the first mount and the dock's settle pass before the watch starts.
  await new Promise((r) => setTimeout(r, 1500));
  await app.evaluate(`(() => {
    const w = window.__watch = { long: [], gaps: [], frames: 0, phone: 0, page: 0 };
    new PerformanceObserver((list) => { for (const e of list.getEntries()) w.long.push(e.duration); })
      .observe({ type: 'longtask' });
    let last = performance.now();
    const frame = (t) => { w.gaps.push(t - last); last = t; w.frames++; w.raf = requestAnimationFrame(frame); };
    w.raf = requestAnimationFrame((t) => { last = t; w.raf = requestAnimationFrame(frame); });
    window.__JUCE__.backend.addEventListener('rm', (line) => { if (line.indexOf('"FADER|') > 0 && line.indexOf('"o"') < 0) w.phone++; });
    let v = -20, dir = 1;
    w.timer = setInterval(() => {
      v += dir * 0.5; if (v > -6 || v < -30) dir = -dir;
      const s = AM.mixerStrip && AM.mixerStrip('Mic 2');
      if (s) { s.setFader(v); w.page++; }
    }, 200);
    return true;
  })()`);
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const w = await app.evaluate(`(() => { const w = window.__watch; clearInterval(w.timer); cancelAnimationFrame(w.raf);
    return { long: w.long, gaps: w.gaps, frames: w.frames, phone: w.phone, page: w.page }; })()`);
  const gaps = w.gaps.slice().sort((a, b) => a - b);
  const pick = (q) => gaps[Math.min(gaps.length - 1, Math.ceil(q * gaps.length) - 1)];
  console.log(`command: node bench/bench_longtasks.mjs ${seconds}`);
  console.log(`${seconds} s: ${w.phone} fader changes from the phone, ${w.page} page changes, ${w.frames} frames`);
  console.log(`long tasks over 50 ms: ${w.long.length}` + (w.long.length ? ` (longest ${Math.max(...w.long).toFixed(1)} ms)` : '') +
    '  (goal: none)');
  console.log(`frame gaps: median ${pick(0.5).toFixed(2)} ms  p99 ${pick(0.99).toFixed(2)} ms  longest ${gaps[gaps.length - 1].toFixed(2)} ms` +
    '  (goal: longest under 33 ms; the frame is 16.7 ms)');
} finally {
  await app.stop();
  await phone.stop();
  home.remove();
}
