// The connect screen in the real program: the simulated phone on loopback appears in the list, a
// wrong code shows the red wrong-code text on the code screen, the right one connects.
// With TOLVA_SHOTS set to a folder, also writes screenshots of the connect screen there, in
// English and Indonesian, at 1280 x 820 and 720 x 480.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { mkdirSync } from 'node:fs';

import { makeHome, startApp, startPhone, waitFor } from './app.mjs';

const NAME = 'HP Uji Sambung';
const WRONG_CODE_EN = 'Wrong code. See the code on the phone (Settings › Remote from a computer).';
const SHOTS = process.env.TOLVA_SHOTS || '';

const listNames = (app) => app.evaluate(`[...document.querySelectorAll('#dl .dev b')].map((b) => b.textContent)`);
const status = (app, id) => app.evaluate(`(() => { const e = document.getElementById('${id}');
  return { text: e.textContent, cls: e.className }; })()`);
const visible = (app, id) => app.evaluate(`!document.getElementById('${id}').hidden`);

async function typeCode(app, code) {
  for (let i = 0; i < 6; i++) {
    await app.evaluate(`(() => { const b = document.querySelectorAll('#cd input')[${i}]; b.value = ''; return true; })()`);
  }
  await app.evaluate(`document.querySelector('#cd input').focus(), true`);
  await app.type(code);
}

// Screenshots at the program's window size and, through the page's view metrics, at the
// smallest window size.
async function shots(app, lang, screen) {
  if (!SHOTS) return;
  mkdirSync(SHOTS, { recursive: true });
  for (const [w, h] of [[1280, 820], [720, 480]]) {
    const small = w !== 1280;
    if (small) await app.client.Emulation.setDeviceMetricsOverride({ width: w, height: h, deviceScaleFactor: 1, mobile: false });
    await app.evaluate('new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))');
    await app.screenshot(path.join(SHOTS, `connect-${screen}-${lang}-${w}x${h}.png`));
    if (small) await app.client.Emulation.clearDeviceMetricsOverride();
  }
}

describe('the connect screen of the program', () => {
  let home;
  let phone;
  let app;

  before(async () => {
    home = makeHome();
    phone = await startPhone({ code: '271828', name: NAME, interval: 250 });
    app = await startApp({ home });
  });

  after(async () => {
    await app?.stop();
    await phone?.stop();
    home?.remove();
  });

  test('the simulated phone appears in the list with its version and address', async () => {
    // Load the page again while listening, so a script error in the program's own engine shows.
    const thrown = [];
    const unsubscribe = app.client.Runtime.exceptionThrown(({ exceptionDetails }) =>
      thrown.push(exceptionDetails.exception?.description || exceptionDetails.text));
    await app.reload();
    await waitFor(async () => (await listNames(app)).includes(NAME), { what: 'the phone in the list' });
    const line = await app.evaluate(`[...document.querySelectorAll('#dl .dev')]
      .find((r) => r.querySelector('b').textContent === ${JSON.stringify(NAME)}).querySelector('small').textContent`);
    assert.match(line, /^Tolva Mobile \S+ · 127\.0\.0\.1$/);
    assert.match((await status(app, 'fst')).text, /^\d+ phone\(s\) found\.$/);
    unsubscribe();
    assert.deepEqual(thrown, []);
    await shots(app, 'en', 'list');
  });

  test('a wrong code shows the red wrong-code text on the code screen; the right one connects', async () => {
    const index = await app.evaluate(`[...document.querySelectorAll('#dl .dev b')].findIndex((b) => b.textContent === ${JSON.stringify(NAME)})`);
    await app.click(`#dl .dev:nth-child(${index + 1})`);
    await app.click('#nx');
    assert.equal(await visible(app, 'code'), true);
    await shots(app, 'en', 'code');

    await typeCode(app, phone.code === '000000' ? '111111' : '000000');
    await app.click('#ok');
    await waitFor(async () => (await status(app, 'cst')).text === WRONG_CODE_EN, { what: 'the wrong-code text' });
    assert.equal((await status(app, 'cst')).cls, 'cst err');
    // The page hung up itself: no closing reason covers the text, and the code screen stays.
    await app.evaluate('new Promise((r) => setTimeout(() => r(true), 600))');
    assert.equal((await status(app, 'cst')).text, WRONG_CODE_EN);
    assert.equal(await visible(app, 'code'), true);

    await typeCode(app, phone.code);
    await app.key('Enter');
    await waitFor(async () => visible(app, 'on'), { what: 'the connected view' });
    assert.equal(await visible(app, 'cx'), false);
    await app.click('#dc');
    await waitFor(async () => visible(app, 'find'), { what: 'the phone list again' });
  });

  test('after three wrong codes even the right one is refused for a while, and the screen says why', async () => {
    // A phone this computer has not paired with yet (a paired one would take its proof instead).
    const fresh = await startPhone({ code: '112358', name: 'HP Jeda', interval: 0 });
    await app.evaluate(`(() => { document.querySelector('details.man').open = true;
      document.getElementById('mip').value = '127.0.0.1'; document.getElementById('mport').value = '${fresh.port}'; return true; })()`);
    await app.click('#nx');
    const wrong = '000000';
    for (let i = 0; i < 3; i++) {
      await app.evaluate(`document.getElementById('cst').textContent = '', true`);
      await typeCode(app, wrong);
      await app.key('Enter');
      await waitFor(async () => (await status(app, 'cst')).text !== '' && (await status(app, 'cst')).text !== 'Connecting...',
        { what: `the answer to wrong code ${i + 1}` });
    }
    await typeCode(app, fresh.code);
    await app.key('Enter');
    await waitFor(async () => /^Too many wrong codes, try again in \d+ s$/.test((await status(app, 'cst')).text),
      { what: 'the phone\'s pause in its own words' });
    assert.equal((await status(app, 'cst')).cls, 'cst err');
    assert.equal(await visible(app, 'code'), true);
    await fresh.waitLine(/Too many wrong codes: the code stays; codes are taken again in 10 s/);
    await fresh.stop();
    await app.click('#bk');
    await app.evaluate(`document.getElementById('mip').value = '', true`);
  });

  test('in Indonesian the screens read as written (screenshots only)', { skip: !SHOTS && 'no TOLVA_SHOTS folder' }, async () => {
    await app.evaluate(`document.querySelector('.lng [data-l="id"]').click(), true`);
    await waitFor(async () => (await app.evaluate('location.search').catch(() => '')) === '?lang=id', { what: 'the reload' });
    await app.ready();
    await waitFor(async () => (await listNames(app)).includes(NAME), { what: 'the phone in the list' });
    assert.equal(await app.evaluate(`document.querySelector('#find .h1').textContent`), 'Sambungkan ke HP');
    await shots(app, 'id', 'list');
    await app.click('#nx');
    await shots(app, 'id', 'code');
    await app.evaluate(`document.querySelector('.lng [data-l="en"]').click(), true`);
    await waitFor(async () => (await app.evaluate('location.search').catch(() => '')) === '?lang=en', { what: 'the reload' });
    await app.ready();
  });
});
