// The vocal channel strip and the touch EQ in the program's own web engine: the panel keeps the
// shared sizes and colours, the light bypasses under a real pointer, a band drags on the graph.
// With TOLVA_SHOTS set to a folder, screenshots of the strip with its Denoise, EQ and Comp
// editors are written there.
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

// A panel over the connect screen, the size of the program's overlay, holding the strip of Mic 1
// at a steady level of -6 dB.
const MOUNT = `(() => {
  let host = document.getElementById('vst');
  if (!host) {
    host = document.createElement('div');
    host.id = 'vst';
    host.style.cssText = 'position:fixed;left:0;top:0;width:720px;height:100vh;overflow:auto;z-index:99;background:#38383c;display:flex;flex-direction:column';
    document.body.appendChild(host);
  }
  AM.ST = {}; AM.BYP = {}; AM._init = {}; AM.H = {};
  window.__sent = [];
  AM.hook = (...a) => window.__sent.push(a);
  AM.meterFn = () => -6;
  AM.mountStrip(host, { strip: 'Mic 1' });
  return host.querySelectorAll('.sl').length;
})()`;

test('the vocal strip keeps the shared look, and its light bypasses under the pointer', async () => {
  assert.equal(await app.evaluate(MOUNT), 6);
  const look = await app.evaluate(`new Promise((done) => setTimeout(() => {
    const q = (s) => document.querySelector('#vst ' + s), cs = (el) => getComputedStyle(el);
    const sel = q('.sl.on'), other = q('.sl:not(.on)'), light = q('.sl .lt'), track = q('.lvt');
    done({
      chain: [cs(q('.chain')).backgroundColor, cs(q('.chain')).paddingTop, cs(q('.chain')).paddingLeft],
      slot: [cs(other).backgroundColor, cs(other).borderTopColor, cs(other).borderTopLeftRadius],
      selected: [cs(sel).backgroundColor, cs(sel).borderTopColor],
      light: [light.getBoundingClientRect().width, cs(light).backgroundColor],
      track: [track.getBoundingClientRect().height, cs(track).backgroundColor, cs(track.firstChild).backgroundColor],
      inWidth: track.firstChild.style.width,
      tip: cs(q('.tip')).fontSize,
      noPicture: q('.body .gph').hidden,
    });
  }, 400))`);
  assert.deepEqual(look, {
    chain: ['rgb(51, 51, 56)', '8px', '10px'],
    slot: ['rgb(45, 45, 49)', 'rgb(129, 129, 140)', '4px'],
    selected: ['rgb(74, 74, 80)', 'rgb(112, 160, 224)'],
    light: [11, 'rgb(64, 192, 64)'],
    track: [6, 'rgb(16, 16, 20)', 'rgb(64, 192, 64)'],
    inWidth: '64%',
    tip: '10px',
    noPicture: true,
  });

  await app.click('#vst .sl[data-fx="Denoise"] [role="switch"]');
  const after = await app.evaluate(`({ sent: window.__sent, dim: getComputedStyle(document.querySelector('#vst .body')).opacity,
    light: getComputedStyle(document.querySelector('#vst .sl .lt')).backgroundColor })`);
  assert.deepEqual(after, { sent: [['byp', 'Denoise@Mic 1', true]], dim: '0.45', light: 'rgb(26, 42, 26)' });
});

test('a band drags on the touch EQ of the strip in the program\'s engine', async () => {
  await app.evaluate(MOUNT);
  await app.click('#vst .sl[data-fx="EQ"] b');
  const at = (f, g) => app.evaluate(`(() => {
    const r = document.querySelector('#vst svg.eqg').getBoundingClientRect();
    return { x: r.left + (26 + 320 * Math.log(${f} / 20) / Math.log(1000)) * r.width / 360, y: r.top + (93 - ${g} / 18 * 79) * r.height / 190 };
  })()`);
  const a = await at(800, 0), b = await at(3000, 9);
  await app.mouse('mouseMoved', a.x, a.y, { button: 'none' });
  await app.mouse('mousePressed', a.x, a.y);
  for (let i = 1; i <= 8; i++) await app.mouse('mouseMoved', a.x + (b.x - a.x) * i / 8, a.y + (b.y - a.y) * i / 8, { buttons: 1 });
  await app.mouse('mouseReleased', b.x, b.y);
  const r = await app.evaluate(`({ f: AM.ST['EQ@Mic 1|B3 Freq'], g: AM.ST['EQ@Mic 1|B3 Gain'],
    page: document.querySelector('#vst .pg div.on').textContent })`);
  assert.ok(Math.abs(r.f / 3000 - 1) < 0.04 && Math.abs(r.g - 9) < 0.5, JSON.stringify(r));
  assert.equal(r.page, 'B3');
});

test('the vocal strip with its Denoise, EQ and Comp editors as the program shows them', async () => {
  const dir = process.env.TOLVA_SHOTS;
  await app.evaluate(MOUNT);
  for (const fx of ['Denoise', 'EQ', 'Comp']) {
    await app.click(`#vst .sl[data-fx="${fx}"] b`);
    assert.equal(await app.evaluate(`document.querySelector('#vst .sl.on').getAttribute('data-fx')`), fx);
    if (dir) await app.screenshot(path.join(dir, 'strip-Mic-1-' + fx + '.png'));
  }
  assert.deepEqual(app.errors.filter((l) => /Uncaught|TypeError|ReferenceError/.test(l)), []);
});
