// Back in the mixer by itself in the real program: the simulated phone is killed mid-session, the
// connect screen shows the reason and the countdown, and the phone started again (with its
// pairing file) brings the mixer back without a code; also when it comes back at another loopback
// address and port; a phone gone quiet without closing counts as lost too. With the switch off
// the connect screen stays as it is.
// With TOLVA_SHOTS set to a folder, writes the connect screen while reconnecting there, in English
// and Indonesian.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { mkdirSync } from 'node:fs';

import { makeHome, startApp, startPhone, freePort, waitFor } from './app.mjs';

const SHOTS = process.env.TOLVA_SHOTS || '';
const UID = '5eed0123456789abcdef0123456789ab';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const el = (app, id) => app.evaluate(`(() => { const e = document.getElementById('${id}');
  return { text: e.textContent, cls: e.className, hidden: e.hidden }; })()`);
const mixerShown = (app) => app.evaluate(`!document.getElementById('on').hidden
  && document.querySelectorAll('#app .c').length >= 14`);

describe('back in the mixer by itself after the phone goes away', () => {
  let home;
  let phone;
  let app;
  let port;
  let pairing;

  const phoneAt = (listen, p) => startPhone({ uid: UID, listen, port: p, interval: 250, state: pairing });

  before(async () => {
    home = makeHome();
    pairing = path.join(home.dir, 'phone-pairings.json');
    port = await freePort();
    phone = await phoneAt('127.0.0.1', port);
    app = await startApp({ home });
  });

  after(async () => {
    await app?.stop();
    await phone?.stop();
    home?.remove();
  });

  async function kill() {
    const gone = new Promise((resolve) => phone.proc.once('exit', resolve));
    phone.proc.kill('SIGKILL');
    await gone;
  }

  // The phone at 127.0.0.1, once it is the only one listed: a phone killed at another address
  // stays in the list for a few seconds.
  async function pickPhoneAndConnect(code) {
    await waitFor(() => app.evaluate(`(() => { const rows = document.querySelectorAll('#dl .dev');
      return rows.length === 1 && / 127\\.0\\.0\\.1$/.test(rows[0].textContent); })()`), { what: 'the phone in the list' });
    await app.click('#dl .dev');
    await app.click('#nx');
    if (code) {
      await app.evaluate(`document.querySelector('#cd input').focus(), true`);
      await app.type(code);
    }
    const at = Date.now();
    await app.click('#ok');
    await waitFor(() => mixerShown(app), { what: 'the mixer' });
    return at;
  }

  async function shot(lang) {
    if (!SHOTS) return;
    mkdirSync(SHOTS, { recursive: true });
    await app.evaluate('new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))');
    await app.screenshot(path.join(SHOTS, `reconnect-${lang}-1280x820.png`));
  }

  test('the phone killed mid-session: the reason and the countdown, then the mixer back without a code once it runs again', async () => {
    await pickPhoneAndConnect(phone.code);

    await kill();
    await waitFor(async () => (await el(app, 'fst')).text === 'the connection to the phone was lost',
      { what: 'the reason on the connect screen' });
    assert.equal((await el(app, 'fst')).cls, 'cst err');
    const line = await el(app, 'rct');
    assert.match(line.text, /^Reconnecting automatically in \d+ s\.\.\.$/);
    assert.equal((await el(app, 'rcl')).hidden, false);
    await shot('en');

    // Let at least one attempt find nobody there.
    await waitFor(async () => (await el(app, 'fst')).text.startsWith('The phone does not answer at 127.0.0.1:' + port),
      { what: 'a failed attempt', timeoutMs: 15000 });
    // Started again it shows a new code, which nobody types: the stored pairing is proven.
    phone = await phoneAt('127.0.0.1', port);
    await waitFor(() => mixerShown(app), { what: 'the mixer back', timeoutMs: 30000 });
    assert.equal((await el(app, 'ost')).text, 'Connected.');
    await waitFor(async () => (await app.evaluate(`document.getElementById('amsay').textContent`)) === 'Connected again',
      { what: 'the announcement' });
    assert.equal(home.settings().lastPhone, `127.0.0.1:${port}`);
  });

  test('the phone back at another loopback address and port is followed there', async () => {
    // In Indonesian from here on: a language change while connected reloads the page and takes
    // the session up again at once, by the stored pairing.
    await app.click('.lng [data-l="id"]');
    await waitFor(() => app.evaluate(`location.search === '?lang=id' && document.readyState === 'complete'`),
      { what: 'the page reloaded in Indonesian' });
    await app.ready();
    await waitFor(() => mixerShown(app), { what: 'the mixer back after the language change' });

    await kill();
    await waitFor(async () => (await el(app, 'fst')).text === 'sambungan ke HP terputus', { what: 'the reason' });
    assert.match((await el(app, 'rct')).text, /^Menyambung ulang otomatis dalam \d+ s\.\.\.$/);
    await shot('id');

    const newPort = await freePort();
    phone = await phoneAt('127.0.0.2', newPort);
    await waitFor(() => mixerShown(app), { what: 'the mixer back from the new address', timeoutMs: 30000 });
    assert.equal(home.settings().lastPhone, `127.0.0.2:${newPort}`, 'the last attempt went to the new address');
    assert.equal((await el(app, 'ost')).text, 'Tersambung.');
  });

  test('a phone gone quiet without closing ends the session as lost, and the retry brings the mixer back', async () => {
    await app.click('#dc');
    await kill();
    // Welcome, state and dock on every connection, then not a byte more: the link frozen.
    phone = await startPhone({ uid: UID, listen: '127.0.0.1', port, interval: 250, state: pairing, fault: 'hush', faultRecord: 3 });
    const start = await pickPhoneAndConnect('');
    await waitFor(async () => (await el(app, 'fst')).text === 'sambungan ke HP terputus',
      { what: 'the silence ending the session', timeoutMs: 15000 });
    assert.ok(Date.now() - start >= 5000, 'not before 5 s of silence');
    assert.equal((await el(app, 'rcl')).hidden, false);
    await waitFor(() => mixerShown(app), { what: 'the mixer back after the retry', timeoutMs: 10000 });
  });

  test('with the switch off the connect screen stays as it is', async () => {
    await app.evaluate(`document.getElementById('dc').click(), true`);
    await app.click('#rcs');
    assert.equal(await app.evaluate(`localStorage.getItem('tlr_reconn')`), '0');
    await pickPhoneAndConnect('');
    const before = home.settings().lastPhone;
    await kill();
    await waitFor(async () => (await el(app, 'fst')).text === 'sambungan ke HP terputus', { what: 'the reason' });
    // Back at an address of its own that a retry would follow.
    phone = await phoneAt('127.0.0.2', port);
    await sleep(5000);
    assert.equal((await el(app, 'rcl')).hidden, true);
    assert.equal(await mixerShown(app), false);
    assert.equal(home.settings().lastPhone, before, 'no attempt of its own');
  });
});
