// The effect editors in the program's own web engine: every plug-in's editor mounts, a knob turns
// under a real pointer, and the look matches the shared style. With TOLVA_SHOTS set to a folder,
// screenshots of the Comp, EQ and Harmonizer editors are written there.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { makeHome, startApp } from './app.mjs';

let home, app;
before(async () => {
  home = makeHome();
  app = await startApp({ home });
});
after(async () => {
  await app?.stop();
  home?.remove();
});

// A panel over the connect screen, the size of the program's overlay, holding one editor.
const MOUNT = `(id) => {
  let host = document.getElementById('edt');
  if (!host) {
    host = document.createElement('div');
    host.id = 'edt';
    host.style.cssText = 'position:fixed;left:0;top:0;width:720px;max-height:100vh;overflow:auto;z-index:99;background:#38383c;padding:8px 10px 14px';
    document.body.appendChild(host);
  }
  AM.ST = {}; AM._init = {}; AM.H = {};
  window.__sent = [];
  AM.hook = (...a) => window.__sent.push(a);
  AM.mountEditor(host, id);
  return host.querySelectorAll('.p, .hc').length;
}`;
const mount = (id) => app.evaluate(`(${MOUNT})(${JSON.stringify(id)})`);

test('every plug-in editor mounts in the program\'s engine, on its aux and in an insert slot', async () => {
  const r = await app.evaluate(`(() => {
    const out = [];
    for (const name of Object.keys(AM.PL)) for (const id of [name, name + '@Mic 1']) {
      try { if (!(${MOUNT})(id)) out.push(id + ': no controls'); } catch (e) { out.push(id + ': ' + e.message); }
    }
    return { faults: out, n: Object.keys(AM.PL).length };
  })()`);
  assert.deepEqual(r.faults, []);
  assert.equal(r.n, 25);
});

test('a knob turns under the pointer and the editor keeps the shared sizes and colours', async () => {
  await mount('Comp@Mic 1');
  const look = await app.evaluate(`(() => {
    const svg = document.querySelector('#edt svg[aria-label="Mix"]'), cs = (el) => getComputedStyle(el);
    const r = svg.getBoundingClientRect();
    return { knob: [Math.round(r.width), Math.round(r.height)], row: cs(document.querySelector('#edt .pr')).backgroundColor,
      pv: [cs(svg.parentNode.querySelector('.pv')).backgroundColor, cs(svg.parentNode.querySelector('.pv')).color],
      bar: cs(document.querySelector('#edt .etb button')).height, grp: cs(document.querySelector('#edt .grp')).fontSize };
  })()`);
  assert.deepEqual(look, { knob: [46, 46], row: 'rgb(51, 51, 56)', pv: ['rgb(42, 42, 46)', 'rgb(255, 255, 255)'], bar: '32px', grp: '10px' });

  await app.evaluate(`AM.ST['Comp@Mic 1|Mix'] = 20, true`);
  const { x, y } = await app.centreOf('#edt svg[aria-label="Mix"]');
  const cx = Math.round(x), cy = Math.round(y);
  await app.mouse('mouseMoved', cx, cy, { button: 'none' });
  await app.mouse('mousePressed', cx, cy);
  for (let i = 1; i <= 10; i++) await app.mouse('mouseMoved', cx, cy - 4 * i, { buttons: 1 });
  await app.mouse('mouseReleased', cx, cy - 40);
  assert.equal(await app.evaluate(`AM.ST['Comp@Mic 1|Mix']`), 60);
  assert.deepEqual(await app.evaluate('window.__sent[window.__sent.length - 1]'), ['set', 'Comp@Mic 1', 'Mix', 60]);
  assert.equal(await app.evaluate(`document.querySelector('#edt svg[aria-label="Mix"]').parentNode.querySelector('.pv').textContent`), '60 %');
});

test('the Comp, EQ and Harmonizer editors as the program shows them', async () => {
  const dir = process.env.TOLVA_SHOTS;
  for (const id of ['Comp@Mic 1', 'EQ@Mic 1', 'Harm']) {
    assert.ok(await mount(id) > 0, id);
    if (dir) await app.screenshot(path.join(dir, 'editor-' + id.replace(/[@ ]/g, '-') + '.png'));
  }
  assert.deepEqual(app.errors.filter((l) => /Uncaught|TypeError|ReferenceError/.test(l)), []);
});
