// One paste of Mic 1's full channel strip chain (six inserts with all their parameters, fader,
// pan, six sends, colour) onto Guest, in Chromium with the page's own session at 1280 x 820: every
// write with the message it hands to the bridge, and the mixer's rebuild that follows.
// Run: node bench/bench_paste.mjs [runs]   (default 100 runs after 10 warm-up ones)
import { launch, connectedPage, emitHost } from '../tests/web/harness.mjs';
import { fullChain } from './states.mjs';
import { pasteRuns, report } from './paste_runs.mjs';

const runs = Number(process.argv[2]) || 100;
const browser = await launch();
const page = await connectedPage(browser);
await emitHost(page, 'rm', JSON.stringify({ t: 'state', s: { st: fullChain(), byp: { 'Denoise@Mic 1': true } } }));
const before = (await page.evaluate(() => window.__calls.filter((c) => c.name === 'rmSend').length));
const r = await page.evaluate(pasteRuns, { runs, warm: 10, gapMs: 0 });
const lines = (await page.evaluate(() => window.__calls.filter((c) => c.name === 'rmSend').length)) - before;
report('headless Chromium', r);
console.log(`lines handed to the bridge: ${lines} over ${runs + 10} pastes (${(lines / (runs + 10)).toFixed(1)} each); Guest shows ${r.slots} slot buttons`);
if (page.errors.length) console.log('page errors:', page.errors.map(String));
await browser.close();
