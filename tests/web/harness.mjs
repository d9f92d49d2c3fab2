// Page test harness: Debian's Chromium through playwright-core, the documents of web/ served from
// disk through request interception (nothing reaches a network), and a fake host bridge.
import { chromium } from 'playwright-core';
import { readFileSync, existsSync } from 'node:fs';
import path from 'node:path';
import { WEB, assembled } from '../../tools/webparts/assemble.mjs';

export { WEB };
export const ORIGIN = 'https://tolva.test/';
// Documents the build generates (the manual, from docs/manual/) come from the build's web folder.
export const GENERATED = path.resolve(process.env.TOLVA_BUILD || path.join(WEB, '../build'), 'web');
const documentPath = (name) => (existsSync(path.join(GENERATED, name)) ? path.join(GENERATED, name) : path.join(WEB, name));
// A served document's bytes: one joined from parts is joined here from the sources, as the build
// joins it, so a test never sees a build older than the code; null when there is none.
export function documentText(name) {
  if (name.includes('/')) return null;
  const joined = assembled(name);
  if (joined !== null) return joined;
  const file = documentPath(name);
  return existsSync(file) ? readFileSync(file) : null;
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

// One browser per test file; pages are cheap.
export async function launch() {
  const executablePath = process.env.CHROMIUM || '/usr/bin/chromium';
  return chromium.launch({
    executablePath,
    headless: true,
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--no-first-run', '--disable-gpu', '--disable-quic'],
  });
}

// Runs in the page before any of its scripts: a bridge shaped like the host's. Native functions
// answer from window.__natives (set by the test); every call is recorded in window.__calls.
function fakeBridge(initialNatives) {
  const listeners = {};
  window.__calls = [];
  window.__natives = {};
  for (const [name, src] of Object.entries(initialNatives || {})) {
    // eslint-disable-next-line no-new-func
    window.__natives[name] = new Function('return (' + src + ')')();
  }
  window.__hostEmit = (name, payload) => (listeners[name] || []).slice().forEach((fn) => fn(payload));
  window.__JUCE__ = {
    backend: {
      addEventListener(name, fn) { (listeners[name] = listeners[name] || []).push(fn); return [name, fn]; },
      removeEventListener(token) {
        const list = listeners[token[0]] || [];
        const i = list.indexOf(token[1]);
        if (i >= 0) list.splice(i, 1);
      },
      emitEvent(name, payload) {
        if (name !== '__juce__invoke') return;
        const { name: fn, params, resultId } = payload;
        window.__calls.push({ name: fn, params });
        const impl = window.__natives[fn];
        const result = impl ? impl(...(params || [])) : null;
        Promise.resolve(result).then((r) => setTimeout(() => window.__hostEmit('__juce__complete',
          { promiseId: resultId, result: r }), 0));
      },
    },
  };
}

// opts.natives: { rmPhones: "() => [...]" } function sources evaluated in the page.
// opts.bridge === false: no bridge at all (the page must cope).
// opts.html: a page of our own instead of index.html (e.g. a bare host element plus chosen scripts,
//            referring to the documents by bare file names).
// opts.query: text appended to the start page's address, e.g. '?lang=id'.
// opts.files: { 'mixer.js': text } documents served in place of those in web/ (an older version).
// opts.init: a function (or a list of them) run in the page before its scripts (after the bridge).
// opts.storage: { key: value } put into localStorage before the page loads.
export async function openPage(browser, opts = {}) {
  const context = await browser.newContext({ viewport: opts.viewport || { width: 1280, height: 820 } });
  await context.route('**/*', (route) => {
    const url = new URL(route.request().url());
    if (url.origin + '/' !== ORIGIN) return route.abort();
    let name = url.pathname.slice(1) || 'index.html';
    if (name === 'index.html' && opts.html) {
      return route.fulfill({ status: 200, contentType: 'text/html', body: opts.html });
    }
    if (opts.files && Object.prototype.hasOwnProperty.call(opts.files, name)) {
      return route.fulfill({ status: 200, contentType: TYPES[path.extname(name)] || 'application/octet-stream',
        body: opts.files[name] });
    }
    const body = documentText(name);
    if (body === null) return route.fulfill({ status: 404, body: '' });
    return route.fulfill({ status: 200, contentType: TYPES[path.extname(name)] || 'application/octet-stream', body });
  });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e));
  if (opts.storage) {
    await page.addInitScript((s) => { for (const [k, v] of Object.entries(s)) localStorage.setItem(k, v); },
      opts.storage);
  }
  if (opts.bridge !== false) {
    const natives = {};
    for (const [k, v] of Object.entries(opts.natives || {})) natives[k] = typeof v === 'function' ? v.toString() : v;
    await page.addInitScript(fakeBridge, natives);
  }
  for (const fn of [].concat(opts.init || [])) await page.addInitScript(fn);
  await page.goto(ORIGIN + 'index.html' + (opts.query || ''));
  return page;
}

// A host event as the host would send it ("rm" with a line, "rmclosed" with a reason).
export function emitHost(page, name, payload) {
  return page.evaluate(([n, p]) => window.__hostEmit(n, p), [name, payload]);
}

// Replace a native function while the page runs.
export function setNative(page, name, fn) {
  return page.evaluate(([n, src]) => { window.__natives[n] = new Function('return (' + src + ')')(); },
    [name, fn.toString()]);
}

// Let the page's clock run while it may reload: the reload can end the page the clock call
// was sent to, which is the outcome the caller waits for and not a fault.
export async function tickThroughReload(page, ms = 10) {
  try { await page.clock.runFor(ms); } catch (e) {
    if (!/context was destroyed|navigat/i.test(e.message)) throw e;
  }
}

export function calls(page, name) {
  return page.evaluate((n) => window.__calls.filter((c) => !n || c.name === n), name);
}

// A bare page that loads the given documents in order, for mounting one control on its own.
export function barePage(scripts, body = '<div id="host"></div>') {
  return '<!DOCTYPE html><html><head><meta charset="utf-8"><link rel="stylesheet" href="common.css">' +
    '</head><body>' + body + scripts.map((s) => '<script src="' + s + '"></script>').join('') + '</body></html>';
}

// For a page with the mixer's documents: runs in the page before its scripts. window.mx(state,
// options, bypass flags) mounts the mixer from a copy of the state with a recording hook (as the
// session would forward changes: window.__sent) and a recorded AM.say (window.__said), and
// installs a global rebuild like the session's; what the mount itself sent is kept apart in
// window.__mountSent; an announcement is recorded as written, names and words joined. strip(n), strips() and slots(n) read what a mount drew (slots: each shown
// insert button's label, "+" for an empty one, " (off)" after a bypassed one).
export function mixerHelpers() {
  window.__sent = [];
  window.__said = [];
  let say = null;
  window.mx = (st, opts, byp) => {
    AM.ST = JSON.parse(JSON.stringify(st || {}));
    AM.BYP = JSON.parse(JSON.stringify(byp || {}));
    window.__sent = [];
    window.__said = [];
    AM.hook = (...a) => window.__sent.push(a);
    if (!say) { say = AM.say; AM.say = (t) => { window.__said.push(AM.plain(t)); say(t); }; }
    window.__opts = Object.assign({ app: true, remote: true, desktop: true }, opts || {});
    AM.build = () => { window.ctl = AM.mountMixer(document.getElementById('host'), true, window.__opts); };
    AM.build();
    window.__mountSent = window.__sent;
    window.__sent = [];
  };
  window.strip = (n) => [...document.querySelectorAll('#host .c')].find((c) => c.getAttribute('data-cn') === n);
  window.strips = () => [...document.querySelectorAll('#host .c')].map((c) => c.getAttribute('data-cn'));
  window.slots = (n) => [...window.strip(n).querySelectorAll('.ig .ib')].filter((b) => !b.hidden)
    .map((b) => (b.classList.contains('emp') ? '+' : b.textContent + (b.classList.contains('on') ? '' : ' (off)')));
}

// The whole page in English at 1280 x 820, welcomed by a phone with a bridge that accepts every
// line: ready for a "state" line. opts.clock: the page runs on a paused clock from its load on,
// its timers moved by page.clock alone.
export async function connectedPage(browser, opts = {}) {
  const page = await openPage(browser, {
    query: '?lang=en',
    viewport: { width: 1280, height: 820 },
    natives: { rmPhones: () => [], rmInfo: () => ({ lang: 'en' }), rmSend: () => true },
  });
  await page.waitForLoadState('load');
  if (opts.clock) {
    await page.clock.install({ time: 0 });
    await page.clock.pauseAt(1000);
    await page.reload();
  }
  await emitHost(page, 'rm', JSON.stringify({ t: 'welcome', tag: 'bench', name: 'Bench', ver: '1.0.7' }));
  return page;
}
