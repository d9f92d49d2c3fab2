// The main window as the X server sees it: its title, its size limits, its place on the screen,
// and the web view following a resize. Xvfb runs no window manager, so the hints the program
// sets are read back as it set them (keeping a window inside its limits is a window manager's
// work, so the limits are checked as hints).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';

import { makeHome, startApp, startSecond, waitFor } from './app.mjs';

const x = (cmd, ...args) => execFileSync(cmd, args, { encoding: 'utf8' });
const num = (text, label) => Number(new RegExp(label + ':\\s+(-?\\d+)').exec(text)[1]);
// The window's content area on the screen: [x, y, width, height].
const geometry = (id, env) => {
  const info = execFileSync('xwininfo', ['-id', id], { encoding: 'utf8', env });
  return ['Absolute upper-left X', 'Absolute upper-left Y', 'Width', 'Height'].map((l) => num(info, l));
};
const windowOf = (app, env) => waitFor(() => execFileSync('xdotool',
  ['search', '--onlyvisible', '--pid', String(app.proc.pid)], { encoding: 'utf8', env }).trim().split('\n')[0],
{ what: 'the program\'s window' });

let home;
let app;
let win;

before(async () => {
  home = makeHome();
  app = await startApp({ home });
  win = await waitFor(() => x('xdotool', 'search', '--onlyvisible', '--pid', String(app.proc.pid)).trim().split('\n')[0],
    { what: 'the program\'s window' });
});

after(async () => {
  await app?.stop();
  home?.remove();
});

test('the window is named Tolva Remote and is resizable between 720 x 480 and 4000 x 3000', () => {
  assert.match(x('xprop', '-id', win, 'WM_NAME'), /"Tolva Remote"/);
  const hints = x('xprop', '-id', win, 'WM_NORMAL_HINTS');
  assert.match(hints, /minimum size: 720 by 480/);
  assert.match(hints, /maximum size: 4000 by 3000/);
});

test('the window opens with a 1280 x 820 content area, centred on the screen', () => {
  const info = x('xwininfo', '-id', win);
  const screen = x('xwininfo', '-root');
  const [w, h] = [num(info, 'Width'), num(info, 'Height')];
  assert.deepEqual([w, h], [1280, 820]);
  const [sw, sh] = [num(screen, 'Width'), num(screen, 'Height')];
  assert.ok(Math.abs(num(info, 'Absolute upper-left X') - (sw - w) / 2) <= 1);
  assert.ok(Math.abs(num(info, 'Absolute upper-left Y') - (sh - h) / 2) <= 1);
});

test('resizing the window resizes the web view to the whole content area', async () => {
  x('xdotool', 'windowsize', win, '900', '600');
  await waitFor(async () => JSON.stringify(await app.evaluate('[innerWidth, innerHeight]')) === '[900,600]',
    { what: 'the page at 900 x 600' });
  x('xdotool', 'windowsize', win, '720', '480');
  await waitFor(async () => JSON.stringify(await app.evaluate('[innerWidth, innerHeight]')) === '[720,480]',
    { what: 'the page at the smallest size, 720 x 480' });
});

// A display of its own with a laptop's screen, 1366 x 768, for one program at a time.
async function smallScreen() {
  const proc = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1366x768x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  let text = '';
  proc.stdio[3].setEncoding('utf8');
  proc.stdio[3].on('data', (d) => { text += d; });
  const display = await waitFor(() => /^\d+\n/.test(text) && `:${text.trim()}`, { what: 'a display of 1366 x 768' });
  return { display, stop: () => proc.kill('SIGTERM') };
}

function writeSettings(home, values) {
  mkdirSync(path.dirname(home.settingsFile), { recursive: true });
  writeFileSync(home.settingsFile, '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
    + Object.entries(values).map(([k, v]) => `  <VALUE name="${k}" val="${v}"/>\n`).join('') + '</PROPERTIES>\n');
}

test('on a 1366 x 768 laptop screen the first window fits, and its size and place are remembered', async () => {
  const screen = await smallScreen();
  const env = { ...process.env, DISPLAY: screen.display };
  const laptopHome = makeHome();
  let laptop;
  try {
    laptop = await startApp({ home: laptopHome, env: { DISPLAY: screen.display } });
    const id = await windowOf(laptop, env);
    const [wx, wy, w, h] = geometry(id, env);
    assert.equal(w, 1280);
    assert.ok(h >= 480 && wy >= 0 && wy + h <= 768 && wx >= 0 && wx + w <= 1366, `${w} x ${h} at ${wx},${wy}`);
    assert.equal(await laptop.evaluate('innerHeight'), h);
    assert.equal(laptopHome.settings().windowPlacement, undefined, 'opening alone writes nothing');

    execFileSync('xdotool', ['windowsize', id, '1000', '600'], { env });
    execFileSync('xdotool', ['windowmove', id, '200', '100'], { env });
    await waitFor(() => laptopHome.settings().windowPlacement === '200,100,1000,600', { what: 'the new placement in the settings' });
    assert.equal(await laptop.stop(), 0);

    laptop = await startApp({ home: laptopHome, env: { DISPLAY: screen.display } });
    assert.deepEqual(geometry(await windowOf(laptop, env), env), [200, 100, 1000, 600]);
  } finally {
    await laptop?.stop();
    laptopHome.remove();
    screen.stop();
  }
});

test('a remembered placement no screen shows any more gives the first window; a maximised one opens maximised', async () => {
  for (const [saved, expectMaximised] of [['5000,3000,1000,600', false], ['100,100,1000,600,max', true]]) {
    const h = makeHome();
    writeSettings(h, { windowPlacement: saved });
    const other = await startApp({ home: h });
    try {
      const id = await windowOf(other);
      const state = x('xprop', '-id', id, '_NET_WM_STATE');
      if (expectMaximised) {
        assert.match(state, /_NET_WM_STATE_MAXIMIZED_VERT/);
        assert.match(state, /_NET_WM_STATE_MAXIMIZED_HORZ/);
      } else {
        // Xvfb's screen here is 1600 x 1000: the first window, centred.
        assert.deepEqual(geometry(id), [160, 90, 1280, 820]);
        assert.doesNotMatch(state, /MAXIMIZED/);
      }
    } finally {
      await other.stop();
      h.remove();
    }
  }
});

test('a second start raises and focuses the running window, then leaves', async () => {
  // Another window takes the focus first.
  const other = spawn('xmessage', ['-name', 'tolva-other', 'another program'], { stdio: 'ignore' });
  try {
    const otherWin = await waitFor(() => x('xdotool', 'search', '--onlyvisible', '--classname', 'tolva-other').trim().split('\n')[0],
      { what: 'the other window' });
    x('xdotool', 'windowraise', otherWin);
    x('xdotool', 'windowfocus', '--sync', otherWin);
    assert.equal(x('xdotool', 'getwindowfocus').trim(), otherWin);
    const before = x('xwininfo', '-root', '-children');
    assert.ok(before.indexOf(`0x${Number(otherWin).toString(16)} `) < before.indexOf(`0x${Number(win).toString(16)} `));

    assert.equal(await startSecond(home), 0);
    await waitFor(() => x('xdotool', 'getwindowfocus').trim() === win, { what: 'the focus on the program\'s window' });
    // On top of the other window (xwininfo lists the top one first), and still the program's only window.
    const stacking = x('xwininfo', '-root', '-children');
    const at = (id) => stacking.indexOf(`0x${Number(id).toString(16)} `);
    assert.ok(at(win) >= 0 && at(win) < at(otherWin), stacking);
    assert.equal((await app.pageTargets()).length, 1);
  } finally {
    other.kill('SIGTERM');
  }
});
