// The harness itself: documents load through interception and the fake bridge answers calls.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, barePage } from './harness.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

test('every document of the page loads without a script error', async () => {
  // The address names the host's language, so the page stays (without it the page reloads once to it).
  const page = await openPage(browser, { query: '?lang=id', natives: { rmPhones: () => [], rmInfo: () => ({ computer: 'pc', last: '', ver: '1.0.7', lang: 'id' }) } });
  await page.waitForLoadState('load');
  assert.equal(await page.evaluate(() => typeof window.AM), 'object');
  assert.deepEqual(page.errors.map(String), []);
  await page.context().close();
});

test('a native call through the fake bridge completes with its result', async () => {
  const page = await openPage(browser, { html: barePage([]), natives: { rmInfo: () => ({ ver: '1.0.7' }) } });
  const result = await page.evaluate(() => new Promise((resolve) => {
    const b = window.__JUCE__.backend;
    b.addEventListener('__juce__complete', (p) => { if (p.promiseId === 7) resolve(p.result); });
    b.emitEvent('__juce__invoke', { name: 'rmInfo', params: [], resultId: 7 });
  }));
  assert.deepEqual(result, { ver: '1.0.7' });
  await page.context().close();
});
