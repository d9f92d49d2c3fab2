// The phrase translation in Chromium: loading the table (script run with the matcher build), the
// whole page translated at load (the connect screen, and a page holding the mounted mixer), and
// the cost per changed text node through the observer (new texts, and texts seen before).
// Run: node bench/bench_i18n.mjs [loads] [rounds]   (default 30 page loads, 200 rounds)
// Each figure is taken twice: with the table as it is, and with it padded by made-up phrases to
// the full size of 1,352 pairs (155 of them single words), since the matcher's cost grows with it.
// Prints median and 95th percentile in milliseconds, and the resolution of the page clock.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { launch, openPage, emitHost, WEB } from '../tests/web/harness.mjs';

const loads = Number(process.argv[2]) || 30;
const rounds = Number(process.argv[3]) || 200;
const NODES = 100; // text nodes changed per round

const natives = { rmPhones: () => [], rmInfo: () => ({ lang: 'en' }), rmSend: () => true };
const browser = await launch();

const sorted = (a) => a.slice().sort((x, y) => x - y);
const pick = (t, q) => t[Math.min(t.length - 1, Math.ceil(q * t.length) - 1)];
const f = (x) => (x >= 1 ? x.toFixed(2) : x.toFixed(4));
function report(what, times, unit = 'ms') {
  const t = sorted(times);
  console.log(`${what.padEnd(58)} median ${f(pick(t, 0.5))} ${unit}  p95 ${f(pick(t, 0.95))} ${unit}` +
    `  (${t.length} samples)`);
}

// Timing marks around i18n.js and around its start at DOMContentLoaded (listeners run in the
// order they were added: before the layer's, the layer's, after it).
const MARK_BEFORE = '<script>window.__m = {}; window.__m.s0 = performance.now();' +
  'document.addEventListener("DOMContentLoaded", () => { window.__m.d0 = performance.now(); });</script>';
const MARK_AFTER = '<script>window.__m.s1 = performance.now();' +
  'document.addEventListener("DOMContentLoaded", () => { window.__m.d1 = performance.now(); });</script>';

const FULL = 1352;
const i18nSource = readFileSync(path.join(WEB, 'i18n.js'), 'utf8');
const tableSize = (() => {
  const a = i18nSource.indexOf('var PHRASES = [');
  // eslint-disable-next-line no-eval
  return eval(i18nSource.slice(a + 14, i18nSource.indexOf('];', a) + 1)).length;
})();

// Made-up phrases from Indonesian-looking syllables, 3 to 246 characters, appended to the table.
function padded() {
  const syl = ['ka', 'ri', 'tu', 'ma', 'se', 'lo', 'ba', 'ng', 'di', 'pe', 'an', 'su', 'ha', 'ti', 'ne', 'ko'];
  let seed = 7;
  const rnd = (n) => { seed = (seed * 1103515245 + 12345) & 0x7fffffff; return seed % n; };
  const word = () => { let w = ''; const k = 2 + rnd(3); for (let i = 0; i < k; i++) w += syl[rnd(syl.length)]; return w; };
  const rows = [];
  const extra = Math.max(0, FULL - tableSize);
  for (let i = 0; i < extra; i++) {
    let p;
    if (i < 155) p = word();
    else { const len = 3 + Math.floor(243 * Math.pow(rnd(1000) / 1000, 3)); p = word(); while (p.length < len) p += ' ' + word(); }
    rows.push([p, 'x' + i]);
  }
  const at = i18nSource.indexOf('  ];', i18nSource.indexOf('var PHRASES = ['));
  return i18nSource.slice(0, at) + rows.map((r) => '    ' + JSON.stringify(r) + ',\n').join('') + i18nSource.slice(at);
}

function withTable(html, full) {
  if (!full) return html;
  const src = padded();
  return html.replace('<script src="i18n.js"></script>', () => '<script>' + src + '</script>');
}

function marked(html) {
  return html.replace('<script src="i18n.js"></script>', () => MARK_BEFORE + '<script src="i18n.js"></script>' + MARK_AFTER);
}

async function loadTimes(html, n) {
  const page = await openPage(browser, { html, query: '?lang=en', natives });
  const script = [];
  const start = [];
  for (let i = 0; i < n; i++) {
    if (i) await page.reload();
    await page.waitForFunction(() => window.__m && window.__m.d1 !== undefined);
    const m = await page.evaluate(() => window.__m);
    script.push(m.s1 - m.s0);
    start.push(m.d1 - m.d0);
  }
  const size = await page.evaluate(() => document.body.getElementsByTagName('*').length);
  if (page.errors.length) console.log('page errors:', page.errors.map(String));
  await page.context().close();
  return { script, start, size };
}

const indexHtml = readFileSync(path.join(WEB, 'index.html'), 'utf8');
for (const full of [false, true]) {
  console.log(full ? `\ntable padded to ${FULL} pairs:` : `table as it is (${tableSize} pairs):`);

  // 1 and 2: the connect screen as it loads.
  const plain = await loadTimes(withTable(marked(indexHtml), full), loads);
  report('i18n.js run, matcher build included', plain.script);
  report(`whole page at load: connect screen (${plain.size} elements)`, plain.start);

  // 2b: a page that holds the mounted mixer in Indonesian, translated at load.
  {
    const page = await openPage(browser, { query: '?lang=id', natives, viewport: { width: 1280, height: 820 } });
    await page.waitForLoadState('load');
    await emitHost(page, 'rm', JSON.stringify({ t: 'welcome', tag: 'bench', name: 'Bench', ver: '1.0.7' }));
    await emitHost(page, 'rm', JSON.stringify({ t: 'state', s: { st: {}, byp: {} } }));
    // Our own generated markup, copied into a test page; nothing from outside is in it.
    const mixer = await page.evaluate(() => document.getElementById('app').innerHTML);
    await page.context().close();
    const html = withTable(marked(indexHtml.replace('<div id="app"></div>', () => '<div id="app">' + mixer + '</div>')), full);
    const big = await loadTimes(html, loads);
    report(`whole page at load: with the mixer (${big.size} elements)`, big.start);
  }

  // 3: changed text nodes through the observer.
  {
    const page = await openPage(browser, { query: '?lang=en', natives, html: withTable(indexHtml, full) });
    await page.waitForLoadState('load');
    const r = await page.evaluate(async ([n, rounds]) => {
      const box = document.createElement('div');
      box.id = 'bench';
      const nodes = [];
      for (let i = 0; i < n; i++) {
        const p = document.createElement('p');
        p.textContent = '-';
        nodes.push(p.firstChild);
        box.appendChild(p);
      }
      document.body.appendChild(box);
      await new Promise((r) => setTimeout(r, 0));
      // Texts of the kinds the page writes: counts, reasons, labels built from words.
      const kinds = [
        (i) => i + ' HP ditemukan.',
        (i) => 'HP tidak menjawab di 127.0.0.' + (i % 250) + ':' + (40000 + i) + '. Nyalakan layar HP, buka Tolva, cek "Izinkan remote" dan Wi-Fi yang sama.',
        (i) => 'Angka ' + i + ' dari 6',
        (i) => 'Kalimat tanpa pasangan nomor ' + i,
      ];
      const oneRound = async (texts) => {
        let done;
        const seen = new Promise((r) => { done = r; });
        // Created after the layer's observer, so it is called after the layer has done its work.
        const mo = new MutationObserver(() => { done(performance.now()); });
        mo.observe(box, { subtree: true, characterData: true });
        const t0 = performance.now();
        for (let i = 0; i < nodes.length; i++) nodes[i].data = texts[i];
        const t1 = await seen;
        mo.disconnect();
        await new Promise((r) => setTimeout(r, 0));
        return (t1 - t0) / nodes.length;
      };
      let serial = 0;
      const fresh = [];
      for (let k = 0; k < rounds; k++) {
        const texts = nodes.map((_, i) => kinds[i % kinds.length](serial++));
        fresh.push(await oneRound(texts));
      }
      const repeat = [];
      const same = nodes.map((_, i) => kinds[i % kinds.length](i));
      const other = nodes.map(() => 'Tersambung.');
      for (let k = 0; k < rounds; k++) {
        await oneRound(other);
        repeat.push(await oneRound(same));
      }
      const ok = nodes[0].data === '0 phone(s) found.' && nodes[2].data === 'Digit 2 of 6';
      let res = Infinity, a = performance.now();
      for (let i = 0; i < 200000 && res > 0.0005; i++) {
        const b = performance.now();
        if (b > a) { res = Math.min(res, b - a); a = b; }
      }
      return { fresh, repeat, ok, res };
    }, [NODES, rounds]);
    if (!r.ok) console.log('warning: the bench texts were not translated as expected');
    report(`per changed text node, new texts (${NODES} per round)`, r.fresh);
    report(`per changed text node, texts seen before (${NODES} per round)`, r.repeat);
    console.log(`page clock resolution ${r.res.toFixed(4)} ms (per-node figures are a round's time / ${NODES})`);
    if (page.errors.length) console.log('page errors:', page.errors.map(String));
    await page.context().close();
  }
}

await browser.close();
