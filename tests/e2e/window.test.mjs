// The main window as the X server sees it: its title, its size limits, its place on the screen,
// and the web view following a resize. Xvfb runs no window manager, so the hints the program
// sets are read back as it set them (keeping a window inside its limits is a window manager's
// work, so the limits are checked as hints).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';

import { makeHome, startApp, waitFor } from './app.mjs';

const x = (cmd, ...args) => execFileSync(cmd, args, { encoding: 'utf8' });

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
  const num = (text, label) => Number(new RegExp(label + ':\\s+(-?\\d+)').exec(text)[1]);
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
