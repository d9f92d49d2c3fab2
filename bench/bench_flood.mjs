// Under a flood of 700 KB lines of the byte 0x01 from a paired phone, what the user feels in the
// real program: the longest wait of a page call ("rmInfo", one after another for 3 s) and the time
// from pressing "Putuskan" to the answer of the page's disconnect (the connection closed), with
// the peak memory of the program and of the web engine's helper processes (the page's renderer).
// Each round is a fresh program and phone. Anchors: two rounds with a phone that sends only its
// meters, the 16.7 ms frame and the 100 ms goal.
// Needs a display and a session bus with an unlocked Secret Service, and the program's fixed UDP
// port to itself, as the end-to-end tests:
//   unshare -n bash -c 'ip link set lo up; source <(sed -n "/^with_desktop_session()/,/^}/p" tolva.sh);
//     with_desktop_session node bench/bench_flood.mjs [rounds]'
// TOLVA_BUILD picks the build folder (default build); TOLVA_PROGRAM another program to run against
// that build's phone (the figures of an older program).
import { makeHome, startApp, startPhone, PROGRAM } from '../tests/e2e/app.mjs';
import { measureFlood, startFloodingPhone } from '../tests/e2e/flood.mjs';

const rounds = Number(process.argv[2]) || 5;

const stats = (xs, unit) => {
  const t = xs.slice().sort((a, b) => a - b);
  const median = t.length % 2 ? t[(t.length - 1) / 2] : (t[t.length / 2 - 1] + t[t.length / 2]) / 2;
  return `median ${median.toFixed(1)} ${unit}  min ${t[0].toFixed(1)}  max ${t[t.length - 1].toFixed(1)}`;
};

console.log(`command: node bench/bench_flood.mjs ${rounds}  (program ${PROGRAM}; 700 KB lines of 0x01 from the simulated phone on loopback)`);

// One round: a fresh program and phone; `flood` false measures the same with a phone that only
// sends its meters, the anchor of what a page call and "Putuskan" cost without the flood.
async function round(label, flood) {
  const home = makeHome();
  const phone = flood ? await startFloodingPhone(120) : await startPhone({ code: '271828', interval: 0 });
  const app = await startApp({ home });
  try {
    const f = await measureFlood(app, phone, { probeMs: 3000 });
    console.log(`${label}: pairing ${f.pairMs} ms, longest page call ${f.longestCallMs.toFixed(1)} ms over ${f.calls} calls, "Putuskan" to session end `
      + `${f.putuskanMs.toFixed(1)} ms, peak RSS program ${f.programPeakMiB.toFixed(0)} MiB, helpers ${f.helpersPeakMiB.toFixed(0)} MiB`);
    return f;
  } finally {
    await app.stop();
    await phone.stop();
    home.remove();
  }
}

const quiet = [];
for (let i = 0; i < 2; i++) quiet.push(await round(`without the flood ${i + 1}`, false));
const rows = [];
for (let i = 0; i < rounds; i++) rows.push(await round(`round ${i + 1}`, true));
console.log(`connect screen to the mixer with the flood starting at the welcome: ${stats(rows.map((r) => r.pairMs), 'ms')}`);
console.log(`longest page-call wait under the flood, ${rows.length} rounds: ${stats(rows.map((r) => r.longestCallMs), 'ms')}`);
console.log(`"Putuskan" to session end under the flood: ${stats(rows.map((r) => r.putuskanMs), 'ms')}`);
console.log(`peak RSS, program: ${stats(rows.map((r) => r.programPeakMiB), 'MiB')}; web engine helpers: ${stats(rows.map((r) => r.helpersPeakMiB), 'MiB')}`);
console.log(`anchor: without the flood, longest page call ${stats(quiet.map((r) => r.longestCallMs), 'ms')}; `
  + `"Putuskan" ${stats(quiet.map((r) => r.putuskanMs), 'ms')}; the 16.7 ms frame; goal: both waits within 100 ms`);
