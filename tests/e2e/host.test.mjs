// The real program under Xvfb with a real Secret Service and the simulated phone on loopback.
// The bridge is called from inside the page, the way the page's own code calls it.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';

import {
  makeHome, startApp, startPhone, startSecond, secretLookup, waitFor, REPLACEMENT_REASON,
} from './app.mjs';

const UID = '5a5a5a5a0123456789abcdef01234567';
const isWelcome = (line) => typeof line === 'string' && line.includes('"welcome"');

describe('the desktop program', () => {
  let home;
  let phone;
  let app;

  before(async () => {
    home = makeHome();
    phone = await startPhone({ code: '314159', uid: UID, state: path.join(home.dir, 'phone-pairings.json'), interval: 250 });
    app = await startApp({ home });
  });

  after(async () => {
    await app?.stop();
    await phone?.stop();
    home?.remove();
  });

  test('serves its page from its own scheme and refuses everything else', async () => {
    // Reload with the network log on to see what the documents were served as.
    const responses = new Map();
    const { Network } = app.client;
    await Network.enable();
    const unsubscribe = Network.responseReceived(({ response }) => responses.set(response.url, [response.status, response.mimeType]));
    await app.reload();
    unsubscribe();
    await Network.disable();
    assert.equal(await app.evaluate('location.href'), 'tolva://app/index.html');
    assert.equal(await app.evaluate('document.title'), 'Tolva Remote');
    assert.deepEqual(await app.evaluate('[innerWidth, innerHeight]'), [1280, 820]); // the window's content
    assert.deepEqual(responses.get('tolva://app/index.html'), [200, 'text/html']);
    assert.deepEqual(responses.get('tolva://app/remote.js'), [200, 'text/javascript']);
    assert.deepEqual(responses.get('tolva://app/common.css'), [200, 'text/css']);

    const loads = await app.evaluate(`Promise.all(['remote.js', 'Index.html', 'sub/common.js', 'favicon.ico',
      'http://127.0.0.1:9/x.js'].map((src) => new Promise((resolve) => {
        const s = document.createElement('script');
        s.onload = () => resolve('loaded');
        s.onerror = () => resolve('refused');
        s.src = src;
        document.head.appendChild(s);
      })))`);
    assert.deepEqual(loads, ['loaded', 'refused', 'refused', 'refused', 'refused']);
    // No new window, and no navigation away from the page's own documents.
    assert.equal(await app.evaluate(`window.open('tolva://app/index.html') === null`), true);
    await app.evaluate(`location.href = 'http://127.0.0.1:9/'; true`);
    await app.evaluate('new Promise((r) => setTimeout(r, 300))');
    assert.equal(await app.evaluate('location.href'), 'tolva://app/index.html');
    assert.equal((await app.pageTargets()).length, 1);
  });

  test('page script cannot remove the host\'s bridge object', async () => {
    // A second channel on the page's transport takes its messages over; hand them back after.
    await app.evaluate(`new Promise((resolve) => {
      const transport = qt.webChannelTransport, bridge = transport.onmessage;
      new QWebChannel(transport, (ch) => {
        ch.objects.tolvaHost.deleteLater();
        transport.onmessage = (m) => { try { bridge(m); } catch (e) { /* an answer meant for the other channel */ } };
        resolve(true);
      });
    })`);
    await app.evaluate('new Promise((r) => setTimeout(r, 200))');
    assert.equal((await app.call('rmInfo')).ver, '1.0.7');
  });

  test('rmInfo answers and rmPhones lists the simulated phone within 2 s', async () => {
    const info = await app.call('rmInfo');
    assert.deepEqual(Object.keys(info), ['computer', 'last', 'ver', 'lang']);
    assert.equal(info.ver, '1.0.7');
    assert.equal(info.lang, 'en');
    assert.equal(info.last, '');
    const listed = await waitFor(async () => (await app.call('rmPhones')).find((p) => p.port === phone.port),
      { timeoutMs: 2000, what: 'the phone in rmPhones' });
    assert.deepEqual(listed, { ip: '127.0.0.1', name: 'HP Simulasi', port: phone.port, ver: '1.0.0', uid: UID });
  });

  test('rmSend before the handshake answers false', async () => {
    const silent = await startPhone({ fault: 'silent', interval: 0 });
    try {
      assert.equal(await app.call('rmSend', '{"t":"p"}'), false);
      assert.equal(await app.call('rmConnect', '127.0.0.1', silent.port, '000000'), true);
      assert.equal(await app.call('rmSend', '{"t":"p","k":"FADER|Mic 1","v":0.5}'), false);
      assert.equal(await app.call('rmDisconnect'), true);
    } finally {
      await silent.stop();
    }
  });

  test('pairing by code: the page gets the welcome without its token, the store keeps the token', async () => {
    const from = (await app.events()).length;
    assert.equal(await app.call('rmConnect', '127.0.0.1', phone.port, phone.code), true);
    const { payload } = await app.waitEvent('rm', (line) => line.includes('"welcome"'), { from });
    const welcome = JSON.parse(payload);
    assert.equal(welcome.uid, UID);
    assert.equal('token' in welcome, false);

    const token = (await secretLookup(`tok_${UID}`)).trim();
    assert.match(token, /^[0-9a-f]{64}$/);
    const text = home.settingsText();
    assert.equal(text.includes(token), false);
    assert.equal(text.includes('tok_'), false);
    const settings = home.settings();
    assert.equal(settings[`uidForIp_127.0.0.1`], UID);
    assert.equal(settings.lastPhone, `127.0.0.1:${phone.port}`);
    assert.match(settings.clientId, /^[0-9a-f]{32}$/);
    // Nothing the page received carries the token.
    await app.waitEvent('rm', (line) => line.includes('"state"'), { from });
    const all = JSON.stringify(await app.events());
    assert.equal(all.includes(token), false);
  });

  test('a second connect with an empty code succeeds through the proof', async () => {
    assert.equal(await app.call('rmDisconnect'), true);
    const from = (await app.events()).length;
    await app.call('rmConnect', '127.0.0.1', phone.port, '');
    await app.waitEvent('rm', (line) => line.includes('"welcome"'), { from });
    await phone.waitLine(/reconnected with its pairing/);
    assert.equal(await app.call('rmSend', '{"t":"p","k":"FADER|Mic 1","v":0.25}'), true);
  });

  test('a phone that answers with a wrong sproof keeps the pairing until the typed code pairs afresh', async () => {
    await app.call('rmDisconnect');
    await phone.stop();
    // The same phone (same id, same pairings) now proving itself wrongly.
    phone = await startPhone({ code: '314159', uid: UID, state: path.join(home.dir, 'phone-pairings.json'), fault: 'wrong-sproof', interval: 250 });
    const from = (await app.events()).length;
    await app.call('rmConnect', '127.0.0.1', phone.port, '');
    const { index, payload } = await app.waitEvent('rmclosed', () => true, { from });
    assert.equal(payload, REPLACEMENT_REASON);
    const since = (await app.events()).slice(from, index);
    assert.equal(since.some((e) => isWelcome(e.payload)), false, 'an unproven welcome reached the page');
    const kept = (await secretLookup(`tok_${UID}`)).trim();
    assert.equal(kept.length, 64);
    assert.equal(home.settings()['uidForIp_127.0.0.1'], UID);
    // The typed code is a plain pairing by code, and its welcome replaces the token.
    const at = (await app.events()).length;
    await app.call('rmConnect', '127.0.0.1', phone.port, phone.code);
    await app.waitEvent('rm', (line) => line.includes('"welcome"'), { from: at });
    await waitFor(async () => { const t = (await secretLookup(`tok_${UID}`)).trim(); return t.length === 64 && t !== kept; },
      { what: 'the new token' });
  });

  test('a second start of the program opens no second window', async () => {
    assert.equal(await startSecond(home), 0);
    assert.equal((await app.pageTargets()).length, 1);
    assert.equal((await app.call('rmInfo')).ver, '1.0.7');
  });

  test('quitting closes the connection, and the page keeps its local storage across a restart', async () => {
    await phone.stop();
    phone = await startPhone({ code: '314159', uid: UID, state: path.join(home.dir, 'phone-pairings.json'), interval: 250 });
    const from = (await app.events()).length;
    await app.call('rmConnect', '127.0.0.1', phone.port, phone.code);
    await app.waitEvent('rm', (line) => line.includes('"welcome"'), { from });
    await app.evaluate(`localStorage.setItem('tlr_dkh', 'disimpan'); true`);

    assert.equal(await app.stop(), 0);
    await phone.waitLine(/disconnected/);

    app = await startApp({ home });
    assert.equal(await app.evaluate(`localStorage.getItem('tlr_dkh')`), 'disimpan');
    assert.equal((await app.call('rmInfo')).last, `127.0.0.1:${phone.port}`);
  });
});
