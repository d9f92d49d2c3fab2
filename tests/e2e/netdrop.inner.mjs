// Run by netdrop.test.mjs inside a fresh network namespace (the program's) with its own display
// and session bus. Makes the phone's namespace, a bridge between the two with addresses of its own
// (10.77.0.0/24, which exists nowhere else), and cuts the phone's link with nftables.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { readlinkSync } from 'node:fs';
import path from 'node:path';

import { makeHome, startApp, startPhone, waitFor } from './app.mjs';

const UID = 'feed0123456789abcdef0123456789ab';
const CODE = '314159';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const sh = (cmd) => execFileSync('sh', ['-c', cmd], { stdio: ['ignore', 'pipe', 'pipe'] });

const el = (app, id) => app.evaluate(`(() => { const e = document.getElementById('${id}');
  return { text: e.textContent, hidden: e.hidden }; })()`);
const mixerShown = (app) => app.evaluate(`!document.getElementById('on').hidden
  && document.querySelectorAll('#app .c').length >= 14`);

describe('a real network drop', () => {
  let holder; // keeps the phone's namespace alive
  let home;
  let phone;
  let app;
  let pairing;
  const inPhoneNet = (cmd) => sh(`nsenter -t ${holder.pid} -n sh -c '${cmd}'`);
  const phoneOn = () => startPhone({ wrap: ['nsenter', '-t', String(holder.pid), '-n'], lan: true, port: 47830,
    uid: UID, code: CODE, interval: 250, state: pairing });
  const phoneAddress = (ip) => inPhoneNet(`ip addr flush dev tlvb && ip addr add ${ip}/24 dev tlvb && ip link set tlvb up `
    + '&& ip route replace default via 10.77.0.1');

  before(async () => {
    holder = spawn('unshare', ['-n', 'sleep', '3600'], { stdio: 'ignore' });
    const mine = readlinkSync('/proc/self/ns/net');
    await waitFor(() => { try { return readlinkSync(`/proc/${holder.pid}/ns/net`) !== mine; } catch { return false; } },
      { what: 'the phone\'s namespace' });
    sh('ip link add tlv0 type bridge && ip addr add 10.77.0.1/24 dev tlv0 && ip link set tlv0 up '
      + '&& ip link add tlva type veth peer name tlvb && ip link set tlva master tlv0 && ip link set tlva up '
      + `&& ip link set tlvb netns ${holder.pid}`);
    inPhoneNet('ip link set lo up');
    phoneAddress('10.77.0.2');
    home = makeHome();
    pairing = path.join(home.dir, 'phone-pairings.json');
    phone = await phoneOn();
    app = await startApp({ home });
  });

  after(async () => {
    await app?.stop();
    await phone?.stop();
    home?.remove();
    holder?.kill('SIGKILL');
    try { sh('ip link del tlv0'); } catch { /* gone with the namespace */ }
  });

  test('the link cut for 10 s: silence ends the session within the bound, the retries run, the mixer returns', async () => {
    await waitFor(() => app.evaluate(`[...document.querySelectorAll('#dl .dev small')].some((s) => s.textContent.endsWith('10.77.0.2'))`),
      { what: 'the phone heard by broadcast' });
    await app.click('#dl .dev');
    await app.click('#nx');
    await app.evaluate(`document.querySelector('#cd input').focus(), true`);
    await app.type(CODE);
    await app.click('#ok');
    await waitFor(() => mixerShown(app), { what: 'the mixer' });
    await sleep(1000);

    inPhoneNet('nft add table inet tlvcut '
      + '&& nft add chain inet tlvcut i "{ type filter hook input priority 0 ; policy drop ; }" '
      + '&& nft add chain inet tlvcut o "{ type filter hook output priority 0 ; policy drop ; }"');
    const cut = Date.now();
    await waitFor(async () => (await el(app, 'fst')).text === 'the connection to the phone was lost',
      { what: 'the session ended by silence', timeoutMs: 20000 });
    const quiet = Date.now() - cut;
    assert.ok(quiet >= 4500 && quiet <= 9000, `ended ${quiet} ms after the cut (5 s of silence)`);
    assert.equal((await el(app, 'rcl')).hidden, false, 'the retries run');
    assert.equal(await mixerShown(app), false);

    await sleep(Math.max(0, cut + 10000 - Date.now()));
    inPhoneNet('nft delete table inet tlvcut');
    await waitFor(() => mixerShown(app), { what: 'the mixer back once the link is', timeoutMs: 45000 });
    assert.equal(home.settings().lastPhone, '10.77.0.2:47830');
  });

  test('the phone started again at a new address of that network is followed there', async () => {
    const gone = new Promise((resolve) => phone.proc.once('exit', resolve));
    phone.proc.kill('SIGKILL');
    await gone;
    await waitFor(async () => !(await el(app, 'rcl')).hidden, { what: 'the retries' });
    phoneAddress('10.77.0.3');
    phone = await phoneOn();
    await waitFor(() => mixerShown(app), { what: 'the mixer back from the new address', timeoutMs: 60000 });
    assert.equal(home.settings().lastPhone, '10.77.0.3:47830');
  });
});
