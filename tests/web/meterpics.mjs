// The mixer's meter wells as pixels: every strip's well at fixed levels, cut out of a screenshot
// and set side by side, so two drawings of the meters can be compared pixel by pixel whatever
// else in the strips moves. Run on its own it writes the kept pictures of an older version:
//   node tests/web/meterpics.mjs <commit>   (the documents of that commit, into tests/web/fixtures/)
import { writeFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import { launch, openPage, barePage } from './harness.mjs';
import { assembled } from '../../tools/webparts/assemble.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
export const FIXTURES = path.join(HERE, 'fixtures');
const SCRIPTS = ['common.js', 'i18n.js', 'strip.js', 'mixer.js'];

// Fader heights and zooms: whole-pixel bars at the smallest, the default and the largest fader,
// and the desktop's fitted zoom at 1280 x 820; each with the tolerance of comparePictures.
export const CASES = [
  { name: 'meters-300', F: 300, zoom: 1, mode: 'exact' },
  { name: 'meters-150', F: 150, zoom: 1, mode: 'exact' },
  { name: 'meters-700', F: 700, zoom: 1, mode: 'row' },
  { name: 'meters-300-z0.88', F: 300, zoom: 0.882022, mode: 'subpixel' },
];

// One level per bar (strip index × 2 + side): full, the zone edges, the gate's noise floor
// (-54 stays dark on a closed gate), silence, a level that is not a number.
const LEVELS = [6, 0, -3, -6, -10, -15, -20, -30, -40, -51, -54, -100, 'x', -2, 3, -8, -25, -45];

// A page showing the mixer's wells at fixed levels; files: older documents to serve instead.
export async function openWells(browser, files) {
  return openPage(browser, {
    html: barePage(SCRIPTS, '<div id="host" style="height:1000px"></div>'),
    query: '?lang=id', viewport: { width: 1700, height: 1000 }, files,
  });
}

// The wells of one case as a PNG (base64): each well's pixel box cut from a screenshot and set
// side by side.
export async function wellPicture(page, { F, zoom }) {
  const boxes = await page.evaluate(async ([F, zoom, levels]) => {
    const host = document.getElementById('host');
    host.style.zoom = String(zoom);
    // Without the insert area and the send column every version lays the wells out alike: a
    // well's rounding to pixels depends on where it lies.
    document.head.appendChild(Object.assign(document.createElement('style'),
      { textContent: '.c > .ig, .mid > .sg { display: none !important; }' }));
    AM.ST = {};
    AM.meterFn = (n, side) => levels[(AM.STRIPS.findIndex((s) => s.n === n) * 2 + side) % levels.length];
    AM.mountMixer(host, true, { app: true, remote: true, desktop: true, fdH: F });
    // Steady levels: two refreshes and a frame, and every bar shows its level.
    await new Promise((r) => setTimeout(r, 100));
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    // The wells' insides (both bars and the gap between them): their frames show whatever lies
    // behind their rounded corners.
    return [...host.querySelectorAll('.mw')].map((w) => {
      const a = w.querySelectorAll('.mt')[0].getBoundingClientRect(), b = w.querySelectorAll('.mt')[1].getBoundingClientRect();
      return [Math.floor(a.left), Math.floor(a.top), Math.ceil(b.right), Math.ceil(a.bottom)];
    });
  }, [F, zoom, LEVELS]);
  const shot = (await page.screenshot({ fullPage: true })).toString('base64');
  return page.evaluate(async ([shot, boxes]) => {
    const img = await createImageBitmap(await (await fetch('data:image/png;base64,' + shot)).blob());
    const w = Math.max(...boxes.map((b) => b[2] - b[0])), h = Math.max(...boxes.map((b) => b[3] - b[1]));
    const cv = document.createElement('canvas');
    cv.width = w * boxes.length;
    cv.height = h;
    const g = cv.getContext('2d');
    boxes.forEach((b, i) => g.drawImage(img, b[0], b[1], b[2] - b[0], b[3] - b[1], i * w, 0, b[2] - b[0], b[3] - b[1]));
    return cv.toDataURL('image/png').split(',')[1];
  }, [shot, boxes]);
}

// Compares two pictures in the page, by the case's tolerance:
// - 'exact': every channel within 2 (dithering and the rounding of colours);
// - 'row': a segment edge may round to the neighbouring pixel row: each pixel must match a pixel
//   of the other picture in its column at most one row away, both ways;
// - 'subpixel' (a zoom that makes the 1 px gaps thinner than a pixel, where each drawing shows
//   or loses a gap by its own rounding): as 'row', and a one-row gap may be missing in the
//   other picture, while each column's count of visible segments stays within 15 % (and 2).
// A segment more or less, a wrong colour or lit gaps fail in every mode.
export function comparePictures(page, a, b, mode) {
  return page.evaluate(async ([a, b, mode]) => {
    async function rgba(s) {
      const img = await createImageBitmap(await (await fetch('data:image/png;base64,' + s)).blob());
      const cv = new OffscreenCanvas(img.width, img.height), g = cv.getContext('2d');
      g.drawImage(img, 0, 0);
      return g.getImageData(0, 0, img.width, img.height);
    }
    const A = await rgba(a), B = await rgba(b);
    if (A.width !== B.width || A.height !== B.height) return { size: [A.width, A.height, B.width, B.height] };
    const W = A.width, H = A.height;
    const at = (x, y) => (y * W + x) * 4;
    const near = (P, i, Q, j, tol) => Math.max(Math.abs(P.data[i] - Q.data[j]), Math.abs(P.data[i + 1] - Q.data[j + 1]),
      Math.abs(P.data[i + 2] - Q.data[j + 2])) <= tol;
    // A segment pixel: one of the three meter colours (red channel at least 0x40, green 0x40).
    const lit = (P, i) => P.data[i + 1] >= 0x38 && (P.data[i] >= 0x38 || P.data[i + 1] >= 0xb0);
    function gapRow(P, x, y, Q) {
      if (y < 1 || y >= H - 1 || lit(P, at(x, y))) return false;
      return lit(P, at(x, y - 1)) && lit(P, at(x, y + 1)) && near(P, at(x, y - 1), Q, at(x, y), 24);
    }
    function misses(P, Q) {
      const out = [];
      for (let y = 0; y < H; y++) {
        for (let x = 0; x < W; x++) {
          const i = at(x, y);
          if (near(P, i, Q, i, 2)) continue;
          if (mode !== 'exact' && [y - 1, y + 1].some((yy) => yy >= 0 && yy < H && near(P, i, Q, at(x, yy), 24))) continue;
          if (mode === 'subpixel' && gapRow(P, x, y, Q)) continue;
          out.push([x, y]);
        }
      }
      return out;
    }
    function segments(P, x) {
      let n = 0;
      for (let y = 0; y < H; y++) if (lit(P, at(x, y)) && (y === 0 || !lit(P, at(x, y - 1)))) n++;
      return n;
    }
    const m = misses(A, B).concat(mode === 'exact' ? [] : misses(B, A));
    for (let x = 0; x < W; x++) {
      const sa = segments(A, x), sb = segments(B, x);
      if (Math.abs(sa - sb) > Math.max(2, 0.15 * Math.max(sa, sb))) m.push(['segments in column', x, sa, sb]);
    }
    return { misses: m.length, first: m.slice(0, 5) };
  }, [a, b, mode]);
}

// The lit segments of one meter bar (strip n, side 0 left or 1 right) as the user sees them,
// bottom first: the colour of each run of segment pixels down the bar's middle column.
export async function barSegments(page, n, side) {
  const box = await page.evaluate(([n, side]) => {
    const strip = [...document.querySelectorAll('.c')].find((c) => c.getAttribute('data-cn') === n);
    const r = strip.querySelectorAll('.mt')[side].getBoundingClientRect();
    return { x: Math.floor(r.left + r.width / 2), y: Math.ceil(r.top), width: 1, height: Math.floor(r.bottom) - Math.ceil(r.top) };
  }, [n, side]);
  const shot = (await page.screenshot({ clip: box })).toString('base64');
  return page.evaluate(async (shot) => {
    const img = await createImageBitmap(await (await fetch('data:image/png;base64,' + shot)).blob());
    const cv = new OffscreenCanvas(img.width, img.height), g = cv.getContext('2d');
    g.drawImage(img, 0, 0);
    const d = g.getImageData(0, 0, img.width, img.height).data, runs = [];
    let prev = null;
    for (let y = img.height - 1; y >= 0; y--) {
      const c = 'rgb(' + d[y * 4] + ', ' + d[y * 4 + 1] + ', ' + d[y * 4 + 2] + ')';
      const segment = c !== 'rgb(16, 16, 20)';
      if (segment && c !== prev) runs.push(c);
      prev = segment ? c : null;
    }
    return runs;
  }, shot);
}

// The kept pictures of an older version of the documents, made from that commit's files.
async function main(commit) {
  const show = (rel) => {
    try {
      return execFileSync('git', ['show', commit + ':web/' + rel], { cwd: HERE, maxBuffer: 1 << 24, stdio: 'pipe' }).toString();
    } catch {
      return null;
    }
  };
  const files = {};
  // A commit's documents as it served them: joined from its parts where it has them.
  for (const f of SCRIPTS.concat('common.css')) files[f] = assembled(f, show) ?? show(f);
  const browser = await launch();
  try {
    for (const c of CASES) {
      const page = await openWells(browser, files);
      writeFileSync(path.join(FIXTURES, c.name + '.png'), Buffer.from(await wellPicture(page, c), 'base64'));
      await page.context().close();
      console.log('wrote', c.name + '.png');
    }
  } finally {
    await browser.close();
  }
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  if (!process.argv[2]) { console.error('usage: node tests/web/meterpics.mjs <commit>'); process.exit(2); }
  await main(process.argv[2]);
}
