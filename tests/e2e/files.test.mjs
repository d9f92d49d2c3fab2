// Mixer files and the history in the real program with the simulated phone: the mixer saved to a
// file, several strips changed on the phone, the file opened again, its preview listing exactly
// those changes, the ticked parts applied and then undone, each time compared with the phone's
// own state; then the program restarted, and the phone taken back to the start of the last
// session from the history.
//
// The system's file dialog cannot be clicked by a test: the harness names the path the dialog
// answers with (TOLVA_TEST_FILE_DIALOG, read only by the program's dialog function). With
// TOLVA_SHOTS set to a folder, a screenshot of the preview goes there.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';

import { makeHome, startApp, startPhone, pairManually, mixerAboveDock, waitFor } from './app.mjs';

const UID = 'f11e5000000000000000000000000001';
const SHOTS = process.env.TOLVA_SHOTS || '';

describe('mixer files and history with the simulated phone', () => {
  let home;
  let phone;
  let app;
  let file;

  before(async () => {
    home = makeHome();
    file = path.join(home.dir, 'show.tolvamix');
    phone = await startPhone({ code: '141421', interval: 0, uid: UID, console: true });
    app = await startApp({ home, env: { TOLVA_TEST_FILE_DIALOG: file } });
    await pairManually(app, phone);
  });
  after(async () => {
    await app?.stop();
    await phone?.stop();
    home?.remove();
  });

  // A real click on the row of the "Mixer file" list whose text starts with `text`.
  async function menu(text) {
    await app.click('#mxf');
    const ok = await waitFor(() => app.evaluate(`(() => { const r = [...document.querySelectorAll('.pk .pki')]
      .find((x) => x.textContent.startsWith(${JSON.stringify(text)})); if (r) r.setAttribute('data-e2e', ''); return !!r; })()`),
    { what: `the row "${text}"` });
    assert.ok(ok);
    await app.click('[data-e2e]');
    await app.evaluate(`document.querySelector('[data-e2e]')?.removeAttribute('data-e2e') ?? true`);
  }
  const status = (re) => waitFor(async () => { const t = await app.evaluate(`document.getElementById('ost').textContent`); return re.test(t) && t; },
    { what: `the status ${re}` });
  const preview = () => waitFor(() => app.evaluate(`(() => { const box = document.querySelector('.ckl .ckx'); if (!box) return null;
    return [...box.children].filter((e) => e.matches('.ckh, .ckr, .ckd')).map((e) => e.classList.contains('ckh') ? '# ' + e.textContent
      : e.classList.contains('ckr') ? e.lastChild.textContent : [...e.children].map((l) => '  ' + l.textContent).join('\\n')); })()`),
  { what: 'the preview' });
  // Unticks the rows under heading `head` whose text starts with `row`, by real clicks, then applies.
  async function applyWithout(head, row) {
    await app.evaluate(`(() => { let h = ''; for (const el of document.querySelectorAll('.ckl .ckx > *')) {
      if (el.classList.contains('ckh')) h = el.textContent;
      if (el.classList.contains('ckr') && h.startsWith(${JSON.stringify(head)}) && el.lastChild.textContent.startsWith(${JSON.stringify(row)})) el.setAttribute('data-e2e', ''); }
      return true; })()`);
    await app.click('[data-e2e]');
    await app.evaluate(`(document.querySelector('[data-e2e]').removeAttribute('data-e2e'), [...document.querySelectorAll('.ckl .ckf button')].pop().setAttribute('data-e2e', ''), true)`);
    await app.click('[data-e2e]');
  }
  const mirrorHas = (k, v) => waitFor(() => app.evaluate(`JSON.stringify(AM.ST[${JSON.stringify(k)}]) === ${JSON.stringify(JSON.stringify(v))}`),
    { what: `${k} = ${v} on the page` });

  test('a saved mixer opened after changes on the phone shows exactly those changes, applies the ticked ones, and undoes them', async () => {
    await menu('Save mixer to file');
    await status(/^Mixer saved to show\.tolvamix$/);
    const saved = JSON.parse(readFileSync(file, 'utf8'));
    assert.equal(saved.format, 'tolva-mixer');
    assert.equal(saved.from.uid, UID);
    assert.equal(saved.from.strips['Mic 1'], 'Vokal');
    const atSave = await phone.phoneState();
    for (const [k, v] of Object.entries(atSave.st)) assert.deepEqual(saved.st[k], v, `the file holds the phone's ${k}`);

    // Several strips changed on the phone.
    phone.changeOnPhone('FADER|Mic 2', -30);
    phone.changeOnPhone('PAN|Guest', 40);
    phone.changeOnPhone('SEND|Mic 1|Reverb', -40);
    phone.changeOnPhone('NAME|Mic 1', 'Penyanyi');
    phone.setOnPhone('Comp@Mic 1', 'Threshold', -6);
    await mirrorHas('Comp@Mic 1|Threshold', -6);

    await menu('Open mixer file');
    assert.deepEqual(await preview(), [
      '# Mic 1 · Penyanyi', 'Inserts and their parameters (1)', '  Comp › Threshold: -6 → -18',
      'Send (1)', '  SEND Reverb: -40 → -12', 'Name (1)', '  NAME: "Penyanyi" → "Vokal"',
      '# Mic 2', 'Fader and mute (1)', '  FADER: -30 → -5.5',
      '# Guest', 'Pan (Mono / Stereo pan) (1)', '  PAN: 40 → 0']);
    if (SHOTS) {
      await app.evaluate('new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))');
      await app.screenshot(path.join(SHOTS, 'mixer-file-preview.png'));
    }
    const beforeApply = await phone.phoneState();
    await applyWithout('Guest', 'Pan');
    await status(/^Mixer file applied: 4 changes$/);

    // The phone holds the file's values for the ticked parts, and nothing else changed.
    const applied = ['FADER|Mic 2', 'SEND|Mic 1|Reverb', 'NAME|Mic 1', 'Comp@Mic 1|Threshold'];
    const want = { ...beforeApply.st };
    for (const k of applied) want[k] = saved.st[k];
    const phoneNow = await waitFor(async () => { const s = await phone.phoneState();
      return applied.every((k) => JSON.stringify(s.st[k]) === JSON.stringify(saved.st[k])) && s; }, { what: 'the applied values on the phone' });
    assert.deepEqual(phoneNow.st, want);
    assert.deepEqual(phoneNow.byp, beforeApply.byp);
    assert.equal(phoneNow.st['PAN|Guest'], 40, 'the unticked part stays as the phone has it');

    // One undo takes the phone back to where it was before the file.
    await app.client.Input.dispatchKeyEvent({ type: 'keyDown', key: 'z', code: 'KeyZ', windowsVirtualKeyCode: 90, modifiers: 2 });
    await app.client.Input.dispatchKeyEvent({ type: 'keyUp', key: 'z', code: 'KeyZ', windowsVirtualKeyCode: 90, modifiers: 2 });
    const undone = await waitFor(async () => { const s = await phone.phoneState(); return s.st['FADER|Mic 2'] === -30 && s; },
      { what: 'the undo on the phone' });
    assert.deepEqual(undone.st, beforeApply.st);
  });

  test('undo of a paste writes every key back on the phone, but one the phone changed since keeps the phone\'s value', async () => {
    const before = await phone.phoneState();
    await app.evaluate(`(AM.copyChannel('Mic 1'), [...document.querySelectorAll('.ckl .ckf button')].pop().click(), true)`);
    await app.evaluate(`(AM.pasteChannel('Guest'), [...document.querySelectorAll('.ckl .ckf button')].pop().setAttribute('data-e2e', ''), true)`);
    await app.click('[data-e2e]');
    const pasted = await waitFor(async () => { const s = await phone.phoneState(); return s.st['SLOT|Guest|0'] === 'Channel Strip' && s; },
      { what: 'the paste on the phone' });
    assert.notEqual(pasted.st['FADER|Guest'], before.st['FADER|Guest']);
    phone.changeOnPhone('FADER|Guest', -33);
    await mirrorHas('FADER|Guest', -33);

    await app.click('#on .bar button[aria-label="Undo the mixer change"]');
    // Every value the phone had before the paste is back, but the fader it moved since.
    const back = (s) => Object.entries(before.st).every(([k, v]) => k === 'FADER|Guest' || JSON.stringify(s.st[k]) === JSON.stringify(v));
    const now = await waitFor(async () => { const s = await phone.phoneState(); return back(s) && s; }, { what: 'the undo on the phone', timeoutMs: 5000 })
      .catch(() => phone.phoneState());
    for (const [k, v] of Object.entries(before.st)) {
      if (k !== 'FADER|Guest') assert.deepEqual(now.st[k], v, k);
    }
    assert.deepEqual(now.byp, { ...now.byp, ...before.byp });
    assert.equal(now.st['FADER|Guest'], -33);
  });

  test('the history survives a restart and takes the phone back to the start of the last session', async () => {
    const first = await app.call('mxHistory', UID);
    assert.ok(first.length >= 1 && first[first.length - 1].kind === 'start', JSON.stringify(first));
    const start = await app.call('mxRecall', UID, first[first.length - 1].id);
    await app.stop();

    app = await startApp({ home, env: { TOLVA_TEST_FILE_DIALOG: file } });
    assert.deepEqual((await app.call('mxHistory', UID)).slice(-first.length), first);
    await app.call('rmConnect', '127.0.0.1', phone.port, '');
    await waitFor(() => app.evaluate(`!document.getElementById('on').hidden && document.querySelectorAll('#app .c').length >= 14`),
      { what: 'the mixer after the restart' });
    await mixerAboveDock(app);
    phone.changeOnPhone('FADER|Master', -20);
    await mirrorHas('FADER|Master', -20);

    await menu('Mixer history');
    await app.evaluate(`(() => { const r = [...document.querySelectorAll('.pk .pki')].find((x) => x.textContent.startsWith('Start of the previous session'));
      r.setAttribute('data-e2e', ''); return true; })()`);
    await app.click('[data-e2e]');
    const rows = await preview();
    assert.ok(rows.includes('  FADER: -20 → 0'), rows.join('\n'));
    await app.evaluate(`([...document.querySelectorAll('.ckl .ckf button')].pop().setAttribute('data-e2e', ''), true)`);
    await app.click('[data-e2e]');
    await status(/^Mixer file applied: /);
    const back = await waitFor(async () => { const s = await phone.phoneState(); return s.st['FADER|Master'] === 0 && s; },
      { what: 'the phone back at the start of the last session' });
    for (const [k, v] of Object.entries(back.st)) {
      if (Object.prototype.hasOwnProperty.call(start.file.st, k) && !/^(LOCKS|HIDE|DELCH|DEF106|SET|INPUT|HARMKEY)/.test(k)) {
        assert.deepEqual(v, start.file.st[k], k);
      }
    }
    assert.ok(existsSync(path.join(home.env.XDG_CONFIG_HOME, 'Tolva Remote', 'Mixer history', UID)));
  });
});
