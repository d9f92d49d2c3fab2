// A phone that floods the program with lines of 700 KB of the byte 0x01 (the costliest bytes to
// escape on their way to the page), paired through the connect screen. Measures what the user
// feels under it: the longest wait of a page call, the time from pressing "Putuskan" until the
// phone sees the session end, and the peak memory of the program and of its page's renderer.
// Shared by the hostile end-to-end test and the flood benchmark.
import { readFileSync, readdirSync } from 'node:fs';

import { pairManually, startPhone, waitFor } from './app.mjs';

const rssKiB = (pid) => {
  try {
    return Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
  } catch {
    return 0;
  }
};

// The processes below pid (the web engine's helpers), by parent links in /proc.
function descendants(pid) {
  const parent = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      parent.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch { /* gone meanwhile */ }
  }
  const out = [];
  const walk = (p) => { for (const [child, pp] of parent) if (pp === p) { out.push(child); walk(child); } };
  walk(pid);
  return out;
}

export async function startFloodingPhone(seconds = 60) {
  return startPhone({ code: '271828', interval: 0, fault: 'control-flood', faultRecord: seconds });
}

// Pairs with the flooding phone (timed: connect screen to the mixer), then for `probeMs` calls "rmInfo" from the page one call after
// another, then presses "Putuskan". Resolves with the figures (ms, MiB) and the last call's answer.
export async function measureFlood(app, phone, { probeMs = 3000 } = {}) {
  // Pairing itself runs under the flood, which begins with the welcome: a page that cannot keep
  // up shows the mixer only once the flood is over.
  const paired = Date.now();
  await pairManually(app, phone);
  const pairMs = Date.now() - paired;
  const helpers = descendants(app.proc.pid);
  let programPeak = 0;
  let helpersPeak = 0;
  const sample = () => {
    programPeak = Math.max(programPeak, rssKiB(app.proc.pid));
    helpersPeak = Math.max(helpersPeak, helpers.reduce((sum, pid) => sum + rssKiB(pid), 0));
  };
  const sampler = setInterval(sample, 100);
  try {
    const probe = await app.evaluate(`(async () => {
      let longest = 0, calls = 0, answer = null;
      const end = performance.now() + ${probeMs};
      while (performance.now() < end) {
        const t0 = performance.now();
        answer = await window.__e2e.call('rmInfo', [], 120000);
        longest = Math.max(longest, performance.now() - t0);
        calls++;
      }
      return { longest, calls, answer };
    })()`);
    // From the press to the answer of the page's own "rmDisconnect" call: the host answers once
    // the connection is closed (the phone, busy flooding, notices later).
    await app.evaluate(`(() => {
      const f = window.__flood = { pressed: 0, ended: 0 };
      document.getElementById('dc').addEventListener('pointerdown', () => { f.pressed = performance.now(); }, true);
      window.__JUCE__.backend.addEventListener('__juce__complete', (p) => {
        if (f.pressed && !f.ended && p && p.promiseId < 1e9 && p.result === true) f.ended = performance.now();
      });
      return true; })()`);
    await app.click('#dc');
    await waitFor(() => app.evaluate('window.__flood.ended > 0'), { timeoutMs: 120000, what: 'the end of the session' });
    const putuskanMs = await app.evaluate('window.__flood.ended - window.__flood.pressed');
    sample();
    return {
      pairMs,
      longestCallMs: probe.longest,
      calls: probe.calls,
      answer: probe.answer,
      putuskanMs,
      programPeakMiB: programPeak / 1024,
      helpersPeakMiB: helpersPeak / 1024,
    };
  } finally {
    clearInterval(sampler);
  }
}
