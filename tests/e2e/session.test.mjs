// A whole remote session in the real program with the simulated phone: pairing through the connect
// screen, a fader dragged on the page reaching the phone, the phone's own changes and meters reaching
// the page, and "Putuskan".
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';

import { makeHome, pointOn, startApp, startPhone, waitFor } from './app.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// Screenshots of the connected mixer go to TOLVA_SHOTS when it names a folder.
const SHOTS = process.env.TOLVA_SHOTS || '';
const UID = '0123456789abcdef0123456789abcdef';

// The page's own mixer mounts, counted from now on.
const COUNT_MOUNTS = `(() => {
  if (!window.__mounts) {
    window.__mounts = 0;
    const real = AM.mountMixer;
    AM.mountMixer = function () { window.__mounts++; return real.apply(this, arguments); };
  }
  window.__mounts = 0;
  return true;
})()`;

describe('a remote session with the simulated phone', () => {
  let home;
  let phone;
  let app;
  let tag = '';

  before(async () => {
    home = makeHome();
    phone = await startPhone({ code: '271828', interval: 0, uid: UID, state: path.join(home.dir, 'phone.json') });
    app = await startApp({ home });
    // Indonesian, the page's own texts, through its language switch (a reload).
    await app.click('.lng [data-l="id"]');
    await waitFor(() => app.evaluate(`location.search === '?lang=id' && document.readyState === 'complete'`),
      { what: 'the page reloaded in Indonesian' });
    await app.ready();
  });

  after(async () => {
    await app?.stop();
    await phone?.stop();
    home?.remove();
  });

  test('pairing through the connect screen shows the phone\'s mixer', async () => {
    await app.evaluate(`(() => { document.querySelector('details.man').open = true;
      document.getElementById('mip').value = '127.0.0.1'; document.getElementById('mport').value = '${phone.port}'; return true; })()`);
    await app.click('#nx');
    await waitFor(() => app.evaluate(`!document.getElementById('code').hidden
      && document.activeElement.closest('#cd') !== null`), { what: 'the code screen with its first box focused' });
    await app.type(phone.code);
    await app.click('#ok');
    const { payload } = await app.waitEvent('rm', (l) => l.includes('"welcome"'));
    tag = JSON.parse(payload).tag;
    assert.ok(tag, 'the phone gave this computer a tag');
    await waitFor(() => app.evaluate(`!document.getElementById('on').hidden
      && document.querySelectorAll('#app .c').length >= 14`), { what: 'the mixer' });
    // The phone's dock follows the state; the mixer is rebuilt once for the height it leaves.
    await waitFor(() => app.evaluate(`(() => { const d = document.getElementById('dock'), a = document.getElementById('app');
      return !d.hidden && Math.abs(parseFloat(a.style.height) * Number(a.style.zoom)
        - (innerHeight - 38 - d.getBoundingClientRect().height)) < 1; })()`), { what: 'the mixer fitted above the dock' });
    assert.equal(await app.evaluate(`document.getElementById('ost').textContent`), 'Tersambung.');
    assert.match(await app.evaluate(`document.getElementById('pname').textContent`), /^HP Simulasi · Tolva Mobile /);
    if (SHOTS) await app.screenshot(path.join(SHOTS, 'tolva-mixer-1280x820.png'));
  });

  test('dragging the Mic 1 fader reaches the phone, whose echo does not rebuild the page', async () => {
    await app.evaluate(COUNT_MOUNTS);
    const from = (await app.events()).length;
    const before = await app.evaluate(`AM.g('FADER|Mic 1', -4)`);
    const { x, y } = await pointOn(app, '#app .c[data-cn="Mic 1"] .cap');
    await app.mouse('mouseMoved', x, y, { button: 'none' });
    await app.mouse('mousePressed', x, y);
    for (let i = 1; i <= 8; i++) await app.mouse('mouseMoved', x, y - 6 * i, { buttons: 1 });
    await app.mouse('mouseReleased', x, y - 48);
    const after = await app.evaluate(`AM.g('FADER|Mic 1')`);
    assert.ok(after > before, `the fader went up (${before} -> ${after})`);

    // The phone applied each write and echoed it with this computer's tag; the last echo carries
    // the value the page ended on.
    const echo = await waitFor(async () => {
      const evs = (await app.events()).slice(from).filter((e) => e.name === 'rm').map((e) => JSON.parse(e.payload));
      const mine = evs.filter((m) => m.t === 'p' && m.k === 'FADER|Mic 1');
      return mine.length && mine[mine.length - 1].v === after ? mine : null;
    }, { what: 'the echo of FADER|Mic 1' });
    assert.ok(echo.every((m) => m.o === tag), 'every echo carries our tag');
    await sleep(600);
    assert.equal(await app.evaluate('window.__mounts'), 0, 'no rebuild for our own echo');
    assert.equal(await app.evaluate(`document.querySelector('#app .c[data-cn="Mic 1"] .vb').textContent`),
      after.toFixed(1) + ' dB');
  });

  test('meters from the phone move the bars', async () => {
    const level = await waitFor(() => app.evaluate(`AM.meterFn('Mic 1') > -100 ? AM.meterFn('Mic 1') : null`),
      { what: 'a meter report' });
    assert.ok(Number.isFinite(level));
    const lit = await waitFor(() => app.evaluate(`(() => {
      let n = 0;
      document.querySelectorAll('#app .c .mt').forEach((bar) => { n += Number(getComputedStyle(bar).getPropertyValue('--lit')) || 0; });
      return n || null;
    })()`), { what: 'lit meter segments' });
    assert.ok(lit > 0);
  });

  test('"Putuskan" returns to the phone list with "Diputus." in red', async () => {
    const sentBefore = (await app.events()).length;
    await app.click('#dc');
    const r = await app.evaluate(`(() => { const f = document.getElementById('fst');
      return { text: f.textContent, red: f.classList.contains('err'), colour: getComputedStyle(f).color,
        find: !document.getElementById('find').hidden, on: !document.getElementById('on').hidden }; })()`);
    assert.deepEqual(r, { text: 'Diputus.', red: true, colour: 'rgb(228, 122, 122)', find: true, on: false });
    await phone.waitLine(/disconnected/);
    assert.equal((await app.events()).slice(sentBefore).some((e) => e.name === 'rmclosed'), false,
      'a disconnect by the user is silent');
  });

  test('a change made on the phone appears on the page', async () => {
    await phone.stop();
    // The same phone (its id and pairings kept), now making changes of its own.
    phone = await startPhone({ code: '271828', interval: 0, changes: 300, uid: UID, state: path.join(home.dir, 'phone.json') });
    await app.evaluate(COUNT_MOUNTS);
    const from = (await app.events()).length;
    await app.call('rmConnect', '127.0.0.1', phone.port, '');
    await app.waitEvent('rm', (l) => l.includes('"state"'), { from });
    const { payload } = await app.waitEvent('rm', (l) => { const m = JSON.parse(l); return m.t === 'p' && !('o' in m); }, { from });
    const change = JSON.parse(payload);
    assert.match(change.k, /^FADER\|/);
    const strip = change.k.slice(6);
    // Later changes may follow; the strip must come to show whatever the mirror holds.
    const shows = `(() => { const v = AM.g(${JSON.stringify(change.k)});
      const vb = document.querySelector('#app .c[data-cn="${strip}"] .vb');
      return !!vb && vb.textContent === (v <= -60 ? '-inf dB' : Number(v).toFixed(1) + ' dB'); })()`;
    // A fader from the phone is drawn in its control at once; the mount of the state stays.
    await waitFor(() => app.evaluate(shows), { what: `the ${strip} strip showing the phone's value` });
  });
});
