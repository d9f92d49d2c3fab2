// The meter picture: the mixer's wells at fixed levels, pixel by pixel against the pictures kept
// from the drawing with one element per segment (tests/web/fixtures, made by meterpics.mjs).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { launch } from './harness.mjs';
import { CASES, FIXTURES, openWells, wellPicture, comparePictures } from './meterpics.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

test('the meter wells show the same segments, colours and dark as the drawing with one element per segment', async () => {
  for (const c of CASES) {
    const page = await openWells(browser);
    const now = await wellPicture(page, c);
    const kept = readFileSync(path.join(FIXTURES, c.name + '.png')).toString('base64');
    const r = await comparePictures(page, kept, now, c.mode);
    assert.deepEqual(r, { misses: 0, first: [] }, c.name);
    assert.deepEqual(page.errors.map(String), [], c.name);
    await page.context().close();
  }
});
