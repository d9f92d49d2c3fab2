// End-to-end harness: the real program and the simulated phone as processes of their own, talking
// over loopback, the program's page driven over the DevTools protocol.
//
// The caller provides the display and the session bus with an unlocked Secret Service (tolva.sh
// runs these tests inside xvfb-run, dbus-run-session and gnome-keyring-daemon --unlock). Each
// program instance gets a scratch home (settings, web storage, instance lock), so nothing of the
// user's is touched. The DevTools port is opened for tests only, on 127.0.0.1.
//
//   const home = makeHome();
//   const phone = await startPhone({ code: '123456' });
//   const app = await startApp({ home });
//   await app.call('rmConnect', '127.0.0.1', phone.port, phone.code);
//   const welcome = await app.waitEvent('rm', (line) => line.includes('"welcome"'));
//   await app.click('#ok'); await app.screenshot('/tmp/shot.png');
//   await app.stop(); await phone.stop(); home.remove();
import CDP from 'chrome-remote-interface';
import { spawn, spawnSync, execFile } from 'node:child_process';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, rmSync, readFileSync, existsSync, writeFileSync } from 'node:fs';
import dgram from 'node:dgram';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const BUILD = path.resolve(ROOT, process.env.TOLVA_BUILD || 'build');
// TOLVA_PROGRAM runs another build of the program beside this build's phone (a benchmark's
// figures before a change).
export const PROGRAM = process.env.TOLVA_PROGRAM || path.join(BUILD, 'TolvaRemote');
export const PHONE = path.join(BUILD, 'tolva-phone');
export const SERVICE = 'Tolva Remote';
export const REPLACEMENT_REASON = 'HP tidak membuktikan bahwa ia HP yang dipasangkan. Ketik kode yang tampil di HP untuk memasangkan lagi.';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Every child this harness started; whatever is still running when the test process ends
// (a failed or interrupted run) goes with it.
const children = new Set();
process.on('exit', () => {
  for (const child of children) if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
});
function track(child) {
  children.add(child);
  child.once('exit', () => children.delete(child));
  return child;
}

// Polls fn until it returns a truthy value; rejects with `what` after timeoutMs.
export async function waitFor(fn, { timeoutMs = 10000, everyMs = 25, what = 'condition' } = {}) {
  const end = Date.now() + timeoutMs;
  let lastError;
  for (;;) {
    try {
      const v = await fn();
      if (v) return v;
    } catch (e) {
      lastError = e;
    }
    if (Date.now() > end) {
      throw new Error(`timed out waiting for ${what}` + (lastError ? `: ${lastError.message}` : ''));
    }
    await sleep(everyMs);
  }
}

// Whether a TCP listener and a UDP socket can both be had on 127.0.0.1 at the port right now.
function portFree(port) {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.once('error', () => resolve(false));
    server.listen(port, '127.0.0.1', () => {
      const udp = dgram.createSocket('udp4');
      udp.once('error', () => { udp.close(); server.close(() => resolve(false)); });
      udp.bind(port, '127.0.0.1', () => { udp.close(); server.close(() => resolve(true)); });
    });
  });
}

// A port nobody holds right now on 127.0.0.1, for TCP and UDP. It is taken below the range the
// system hands out for port 0 and for outgoing connections (32768-60999), so none of the
// program's or the test's own connections can be given it before its user binds it.
export async function freePort() {
  for (let i = 0; i < 100; i++) {
    const port = 20000 + Math.floor(Math.random() * 12000);
    if (await portFree(port)) return port;
  }
  throw new Error('no free port on 127.0.0.1 between 20000 and 31999');
}

// A scratch home for one program: its settings folder, web storage and instance lock live here.
export function makeHome() {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'tolva-e2e-'));
  const runtime = path.join(dir, 'run');
  mkdirSync(runtime, { mode: 0o700 });
  const env = {
    HOME: dir,
    XDG_CONFIG_HOME: path.join(dir, 'config'),
    XDG_DATA_HOME: path.join(dir, 'data'),
    XDG_CACHE_HOME: path.join(dir, 'cache'),
    XDG_RUNTIME_DIR: runtime,
  };
  const settingsFile = path.join(env.XDG_CONFIG_HOME, 'Tolva Remote', 'Tolva Remote.settings');
  return {
    dir,
    env,
    settingsFile,
    settingsText: () => (existsSync(settingsFile) ? readFileSync(settingsFile, 'utf8') : ''),
    // The settings as a map, read the way the program writes them.
    settings() {
      const out = {};
      const text = this.settingsText();
      for (const m of text.matchAll(/<VALUE name="([^"]*)" val="([^"]*)"\/>/g)) out[unxml(m[1])] = unxml(m[2]);
      return out;
    },
    remove: () => rmSync(dir, { recursive: true, force: true }),
  };
}

function unxml(s) {
  return s.replace(/&quot;/g, '"').replace(/&apos;/g, "'").replace(/&lt;/g, '<').replace(/&gt;/g, '>')
    .replace(/&#(\d+);/g, (_, n) => String.fromCharCode(Number(n))).replace(/&amp;/g, '&');
}

// Collects a child's output lines and lets a test wait for one.
function lineCollector(stream) {
  const lines = [];
  const waiters = new Set();
  let partial = '';
  stream.setEncoding('utf8');
  stream.on('data', (chunk) => {
    partial += chunk;
    const parts = partial.split('\n');
    partial = parts.pop();
    for (const line of parts) {
      lines.push(line);
      for (const w of waiters) w();
    }
  });
  return {
    lines,
    waitLine(re, timeoutMs = 10000) {
      return new Promise((resolve, reject) => {
        const check = () => {
          const hit = lines.find((l) => re.test(l));
          if (hit !== undefined) {
            waiters.delete(check);
            clearTimeout(timer);
            resolve(hit);
          }
        };
        const timer = setTimeout(() => {
          waiters.delete(check);
          reject(new Error(`no output line matching ${re} in:\n${lines.join('\n')}`));
        }, timeoutMs);
        waiters.add(check);
        check();
      });
    },
  };
}

function exited(proc) {
  return new Promise((resolve) => {
    if (proc.exitCode !== null || proc.signalCode !== null) resolve(proc.exitCode ?? proc.signalCode);
    else proc.once('exit', (code, signal) => resolve(code ?? signal));
  });
}

// Ends a child we started: SIGTERM, then SIGKILL after graceMs. Resolves with its exit code.
async function endProcess(proc, graceMs = 8000) {
  if (proc.exitCode !== null || proc.signalCode !== null) return proc.exitCode ?? proc.signalCode;
  proc.kill('SIGTERM');
  const timer = setTimeout(() => proc.kill('SIGKILL'), graceMs);
  const code = await exited(proc);
  clearTimeout(timer);
  return code;
}

// The centre of an element in view pixels, where the pointer must go. The mixer is zoomed, and the
// program's engine reports boxes inside it unscaled, so the page's own AM.visualRect is used and
// the point is checked against what the page finds under it.
export async function pointOn(app, selector) {
  const p = await app.evaluate(`(() => { const el = document.querySelector(${JSON.stringify(selector)});
    const r = AM.visualRect(el), x = r.left + r.width / 2, y = r.top + r.height / 2;
    const at = document.elementFromPoint(x, y);
    return { x, y, hit: !!at && (at === el || el.contains(at)) }; })()`);
  if (!p.hit) throw new Error(`the point ${p.x},${p.y} does not lie on ${selector}`);
  return p;
}

// Pairs the connect screen with a phone by its address and code, as a user types them, and waits
// for the mixer; resolves with the tag the phone gave this computer.
export async function pairManually(app, phone) {
  await app.evaluate(`(() => { document.querySelector('details.man').open = true;
    document.getElementById('mip').value = '127.0.0.1'; document.getElementById('mport').value = '${phone.port}'; return true; })()`);
  await app.click('#nx');
  await waitFor(() => app.evaluate(`!document.getElementById('code').hidden`), { what: 'the code screen' });
  await app.evaluate(`document.querySelector('#cd input').focus(), true`);
  await app.type(phone.code);
  await app.click('#ok');
  const tag = JSON.parse((await app.waitEvent('rm', (l) => l.includes('"welcome"'))).payload).tag;
  await waitFor(() => app.evaluate(`!document.getElementById('on').hidden && document.querySelectorAll('#app .c').length >= 14`),
    { what: 'the mixer' });
  await mixerAboveDock(app);
  return tag;
}

// A fresh home, the simulated phone and the program, paired through the connect screen: the
// fixture of the tests that work on a paired mixer. endSession takes it down again.
export async function pairedSession(phoneOpts = { code: '161803', interval: 0 }) {
  const home = makeHome();
  const phone = await startPhone(phoneOpts);
  const app = await startApp({ home });
  return { home, phone, app, tag: await pairManually(app, phone) };
}

export async function endSession({ home, phone, app } = {}) {
  await app?.stop();
  await phone?.stop();
  home?.remove();
}

// The simulated phone's dock follows its state, and the mixer is rebuilt once for the height the
// dock leaves it: a test that aims at a control waits for that layout first.
export async function mixerAboveDock(app) {
  await waitFor(() => app.evaluate(`(() => { const d = document.getElementById('dock'), a = document.getElementById('app');
    return !d.hidden && Math.abs(parseFloat(a.style.height) * Number(a.style.zoom)
      - (innerHeight - document.querySelector('#on .bar').getBoundingClientRect().height - d.getBoundingClientRect().height)) < 1; })()`),
    { what: 'the mixer fitted above the dock' });
}

// The simulated phone as its own process. Options: code, port (0: a free one), name, uid,
// listen (a 127.x address), state (pairing file; default: in memory), fault, faultText,
// faultRecord, interval (beacon interval, ms), beaconPort, lan (every interface, beacons by
// broadcast), wrap (a command and its arguments that run the phone, e.g. nsenter into a namespace),
// console (the phone takes changes "made on the phone" and gives its own state: changeOnPhone,
// setOnPhone, phoneState).
export async function startPhone(opts = {}) {
  const args = ['--port', String(opts.port ?? 0), '--changes', String(opts.changes ?? 0)];
  if (opts.code) args.push('--code', opts.code);
  if (opts.name) args.push('--name', opts.name);
  if (opts.uid) args.push('--uid', opts.uid);
  if (opts.listen) args.push('--listen', opts.listen);
  if (opts.interval !== undefined) args.push('--interval', String(opts.interval));
  if (opts.beaconPort !== undefined) args.push('--beacon-port', String(opts.beaconPort));
  if (opts.state) args.push('--state', opts.state);
  else args.push('--no-state');
  if (opts.fault) args.push('--fault', opts.fault);
  if (opts.faultText) args.push('--fault-text', opts.faultText);
  if (opts.faultRecord !== undefined) args.push('--fault-record', String(opts.faultRecord));
  if (opts.lan) args.push('--lan');
  if (opts.console) args.push('--console');
  const [command, ...pre] = opts.wrap || [PHONE];
  const proc = track(spawn(command, opts.wrap ? [...pre, PHONE, ...args] : args,
    { stdio: [opts.console ? 'pipe' : 'ignore', 'pipe', 'pipe'] }));
  const out = lineCollector(proc.stdout);
  const err = lineCollector(proc.stderr);
  const listening = await Promise.race([
    out.waitLine(/listening on /),
    exited(proc).then((code) => { throw new Error(`tolva-phone exited (${code}): ${err.lines.join('\n')}`); }),
  ]);
  const [, host, port] = /listening on ([\d.]+):(\d+)/.exec(listening);
  const code = /Code: (\d{6})/.exec(await out.waitLine(/^Code: /))[1];
  return {
    proc,
    host,
    port: Number(port),
    code,
    output: out.lines,
    waitLine: out.waitLine,
    stop: () => endProcess(proc),
    // With the console: a change made on the phone (reported to the computer without "o").
    changeOnPhone: (key, value) => proc.stdin.write(`p ${key}\t${JSON.stringify(value)}\n`),
    setOnPhone: (plugin, param, value) => proc.stdin.write(`set ${plugin}\t${param}\t${JSON.stringify(value)}\n`),
    // The phone's own state now: { st, byp }.
    async phoneState() {
      const from = out.lines.length;
      proc.stdin.write('state\n');
      await waitFor(() => out.lines.slice(from).some((l) => l.startsWith('state ')), { what: 'the phone\'s state' });
      return JSON.parse(out.lines.slice(from).find((l) => l.startsWith('state ')).slice(6)).s;
    },
  };
}

// Runs in the page: calls native functions through the same bridge the page uses, and records
// the host events. Call numbers start high so they never meet the page's own.
const PAGE_HELPER = `(() => {
  if (window.__e2e) return true;
  const backend = window.__JUCE__ && window.__JUCE__.backend;
  if (!backend) return false;
  const e2e = window.__e2e = { next: 1e9, pending: new Map(), events: [], waiters: new Set() };
  backend.addEventListener('__juce__complete', (p) => {
    const resolve = e2e.pending.get(p && p.promiseId);
    if (resolve) { e2e.pending.delete(p.promiseId); resolve(p.result); }
  });
  for (const name of ['rm', 'rmclosed', 'rmstore']) {
    backend.addEventListener(name, (payload) => {
      // A flood of long lines must not pile up here: the page itself keeps none of them.
      if (typeof payload === 'string' && payload.length > 65536) payload = '[' + payload.length + ' characters]';
      e2e.events.push({ name, payload });
      for (const w of [...e2e.waiters]) w();
    });
  }
  e2e.call = (name, params, timeoutMs) => new Promise((resolve, reject) => {
    const id = ++e2e.next;
    const t = setTimeout(() => { e2e.pending.delete(id); reject(new Error('no answer to ' + name)); }, timeoutMs);
    e2e.pending.set(id, (r) => { clearTimeout(t); resolve(r); });
    backend.emitEvent('__juce__invoke', { name, params, resultId: id });
  });
  e2e.wait = (name, pred, from, timeoutMs) => new Promise((resolve, reject) => {
    const check = () => {
      for (let i = from; i < e2e.events.length; i++) {
        const ev = e2e.events[i];
        if (ev.name === name && pred(ev.payload)) { e2e.waiters.delete(check); clearTimeout(t); resolve({ index: i, payload: ev.payload }); return; }
      }
    };
    const t = setTimeout(() => { e2e.waiters.delete(check); reject(new Error('no ' + name + ' event; got ' + JSON.stringify(e2e.events.map((e) => e.name + ' ' + String(e.payload).slice(0, 80))))); }, timeoutMs);
    e2e.waiters.add(check);
    check();
  });
  return true;
})()`;

// The program with its DevTools port on 127.0.0.1. Options: home (from makeHome; a fresh one when
// absent), env (more variables), attach (default true: wait for the page and attach to it).
export async function startApp(opts = {}) {
  const home = opts.home || makeHome();
  const devtoolsPort = await freePort();
  const env = {
    ...process.env,
    ...home.env,
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${devtoolsPort}`,
    ...(opts.env || {}),
  };
  const startedAt = Date.now();
  const proc = track(spawn(PROGRAM, [], { env, stdio: ['ignore', 'pipe', 'pipe'] }));
  const out = lineCollector(proc.stdout);
  const err = lineCollector(proc.stderr);
  const app = new App({ proc, home, devtoolsPort, startedAt, output: out.lines, errors: err.lines });
  if (opts.attach !== false) {
    try {
      await app.attach();
    } catch (e) {
      await endProcess(proc);
      throw new Error(`${e.message}\nprogram output:\n${err.lines.slice(-30).join('\n')}`);
    }
  }
  return app;
}

export class App {
  constructor({ proc, home, devtoolsPort, startedAt, output, errors }) {
    Object.assign(this, { proc, home, devtoolsPort, startedAt, output, errors });
    this.client = null;
  }

  get exited() {
    return exited(this.proc);
  }

  // The page targets the DevTools port lists (the program shows exactly one).
  async pageTargets() {
    const list = await CDP.List({ host: '127.0.0.1', port: this.devtoolsPort });
    return list.filter((t) => t.type === 'page');
  }

  // Waits for the page, attaches to it and installs the call helper once the document is loaded.
  async attach({ timeoutMs = 20000 } = {}) {
    const target = await waitFor(async () => {
      if (this.proc.exitCode !== null) throw new Error(`program exited (${this.proc.exitCode})`);
      const pages = await this.pageTargets();
      return pages.find((t) => t.url.startsWith('tolva://app/'));
    }, { timeoutMs, everyMs: 50, what: 'the program\'s page' });
    this.client = await CDP({ host: '127.0.0.1', port: this.devtoolsPort, target });
    await this.client.Runtime.enable();
    await this.client.Page.enable();
    await this.ready({ timeoutMs });
    return this;
  }

  // After a load (or reload) of the page: waits for the document and re-installs the helper.
  async ready({ timeoutMs = 20000 } = {}) {
    await waitFor(async () => (await this.evaluate('document.readyState')) === 'complete'
      && this.evaluate(PAGE_HELPER), { timeoutMs, what: 'the loaded page with its bridge' });
  }

  // Loads the page again and waits for the new document: until the reload commits, the old one
  // still stands there, complete, and would pass for the reloaded page.
  async reload({ timeoutMs = 20000 } = {}) {
    await this.evaluate('window.__e2eBeforeReload = true');
    await this.client.Page.reload();
    await waitFor(() => this.evaluate('window.__e2eBeforeReload !== true').catch(() => false),
      { timeoutMs, what: 'the reloaded document' });
    await this.ready({ timeoutMs });
  }

  // Evaluates an expression in the page (promises are awaited) and returns its value.
  async evaluate(expression) {
    const { result, exceptionDetails } = await this.client.Runtime.evaluate({
      expression, awaitPromise: true, returnByValue: true,
    });
    if (exceptionDetails) {
      const msg = exceptionDetails.exception?.description || exceptionDetails.text;
      throw new Error(`in the page: ${msg}`);
    }
    return result.value;
  }

  // Calls a native function from inside the page, the way the page's own code does.
  call(name, ...params) {
    return this.evaluate(`window.__e2e.call(${JSON.stringify(name)}, ${JSON.stringify(params)}, 10000)`);
  }

  // Host events received so far: [{ name, payload }].
  events() {
    return this.evaluate('window.__e2e.events');
  }

  // Resolves with { index, payload } of the first `name` event after index `from` for which
  // pred(payload) holds; pred is a function, sent to the page as its source.
  waitEvent(name, pred = () => true, { from = 0, timeoutMs = 10000 } = {}) {
    return this.evaluate(`window.__e2e.wait(${JSON.stringify(name)}, (${pred.toString()}), ${from}, ${timeoutMs})`);
  }

  // The centre of the first element matching selector, in CSS pixels of the view.
  async centreOf(selector) {
    const box = await this.evaluate(`(() => {
      const el = document.querySelector(${JSON.stringify(selector)});
      if (!el) return null;
      el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
      const r = el.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    })()`);
    if (!box) throw new Error(`no element ${selector}`);
    return box;
  }

  async mouse(type, x, y, extra = {}) {
    await this.client.Input.dispatchMouseEvent({ type, x, y, button: 'left', clickCount: 1, ...extra });
  }

  // A real pointer click (press and release) at the centre of the element.
  async click(selector) {
    const { x, y } = await this.centreOf(selector);
    await this.mouse('mouseMoved', x, y, { button: 'none' });
    await this.mouse('mousePressed', x, y);
    await this.mouse('mouseReleased', x, y);
  }

  // Types text into the focused element, key by key.
  async type(text) {
    for (const ch of text) {
      await this.client.Input.dispatchKeyEvent({ type: 'keyDown', text: ch, key: ch });
      await this.client.Input.dispatchKeyEvent({ type: 'keyUp', key: ch });
    }
  }

  // Presses a named key (Enter, Backspace, ArrowDown, Tab...).
  async key(key) {
    const codes = { Enter: 13, Backspace: 8, Tab: 9, Escape: 27, ArrowLeft: 37, ArrowUp: 38, ArrowRight: 39, ArrowDown: 40, ' ': 32 };
    const code = codes[key] || 0;
    const text = key === 'Enter' ? '\r' : key === ' ' ? ' ' : undefined;
    await this.client.Input.dispatchKeyEvent({ type: 'keyDown', key, code: key, windowsVirtualKeyCode: code, text });
    await this.client.Input.dispatchKeyEvent({ type: 'keyUp', key, code: key, windowsVirtualKeyCode: code });
  }

  // Writes a PNG of what the page shows.
  async screenshot(file) {
    const { data } = await this.client.Page.captureScreenshot({ format: 'png' });
    writeFileSync(file, Buffer.from(data, 'base64'));
    return file;
  }

  // Quits the program the way the system does (SIGTERM, an orderly quit); resolves with its exit code.
  async stop() {
    if (this.client) {
      await this.client.close().catch(() => {});
      this.client = null;
    }
    return endProcess(this.proc);
  }
}

// Runs secret-tool against the session's Secret Service; resolves with its output ('' when the
// item is missing).
export function secretLookup(key) {
  return new Promise((resolve) => {
    execFile('secret-tool', ['lookup', 'server', SERVICE, 'user', key], (error, stdout) => resolve(error ? '' : stdout));
  });
}

// Starts a program instance that is expected to leave at once (a second start); resolves with
// its exit code, or rejects when it is still running after timeoutMs.
export async function startSecond(home, timeoutMs = 15000) {
  const proc = track(spawn(PROGRAM, [], { env: { ...process.env, ...home.env }, stdio: 'ignore' }));
  const timer = setTimeout(() => proc.kill('SIGKILL'), timeoutMs);
  const code = await exited(proc);
  clearTimeout(timer);
  return code;
}

// Runs a test file of its own inside a fresh network namespace, with its own display and session
// bus, for tests that make test hosts in namespaces of their own. Skips, saying why, where the
// system cannot make namespaces; otherwise asserts that the inner file passed `passes` tests.
export function runInOwnNetwork(t, innerFile, passes, timeoutMs = 240000) {
  const checks = [
    ['unshare', ['-n', 'true'], 'network namespaces cannot be made here (unshare -n failed; needs root or user namespaces)'],
    ['nsenter', ['--version'], 'nsenter (util-linux) is not installed'],
    ['ip', ['-V'], 'ip (iproute2) is not installed'],
    ['nft', ['--version'], 'nft (nftables) is not installed'],
  ];
  for (const [cmd, args, why] of checks) {
    const r = spawnSync(cmd, args, { stdio: 'ignore' });
    if (r.error || r.status !== 0) {
      process.stderr.write(`${path.basename(innerFile)} skipped: ${why}\n`);
      t.skip(why);
      return;
    }
  }
  const script = 'ip link set lo up && source <(sed -n "/^with_desktop_session()/,/^}/p" "$TOLVA_ROOT/tolva.sh") '
    + '&& with_desktop_session node --test "$TOLVA_INNER"';
  // A test runner of its own, not a child of this one.
  const env = { ...process.env, TOLVA_ROOT: ROOT, TOLVA_BUILD: BUILD, TOLVA_INNER: innerFile };
  delete env.NODE_TEST_CONTEXT;
  const r = spawnSync('unshare', ['-n', 'bash', '-c', script], { env, encoding: 'utf8', timeout: timeoutMs });
  const out = (r.stdout || '') + (r.stderr || '');
  assert.equal(r.status, 0, `the inner test failed:\n${out.split('\n').filter((l) => !/dbus-daemon/.test(l)).join('\n')}`);
  assert.match(out, new RegExp(`# pass ${passes}\\b`));
}
