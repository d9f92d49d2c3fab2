// Run by osclan.test.mjs inside a fresh network namespace (the program's). Makes two hosts'
// namespaces on a bridge with addresses of its own (10.79.0.0/24, which exists nowhere else):
// 10.79.0.2 is on the program's list of allowed senders, 10.79.0.3 is not.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { readlinkSync } from 'node:fs';

import { startApp, waitFor } from './app.mjs';

const PORT = 9000;
const DUMP_PORT = 9100;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const sh = (cmd) => execFileSync('sh', ['-c', cmd], { stdio: ['ignore', 'pipe', 'pipe'] });

// A test host: a namespace of its own on the bridge, with oscdump listening in it.
async function host(ip, veth) {
  const holder = spawn('unshare', ['-n', 'sleep', '600'], { stdio: 'ignore' });
  const mine = readlinkSync('/proc/self/ns/net');
  await waitFor(() => { try { return readlinkSync(`/proc/${holder.pid}/ns/net`) !== mine; } catch { return false; } },
    { what: `the namespace of ${ip}` });
  sh(`ip link add ${veth}a type veth peer name ${veth}b && ip link set ${veth}a master tlo0 && ip link set ${veth}a up `
    + `&& ip link set ${veth}b netns ${holder.pid}`);
  const inNet = (cmd) => sh(`nsenter -t ${holder.pid} -n sh -c '${cmd}'`);
  inNet(`ip link set lo up && ip addr add ${ip}/24 dev ${veth}b && ip link set ${veth}b up`);
  const dump = spawn('nsenter', ['-t', String(holder.pid), '-n', 'oscdump', '-L', String(DUMP_PORT)], { stdio: ['ignore', 'pipe', 'ignore'] });
  let out = '';
  dump.stdout.setEncoding('utf8');
  dump.stdout.on('data', (d) => { out += d; });
  await sleep(200);
  return {
    send: (...args) => inNet(`oscsend 10.79.0.1 ${PORT} ${args.join(' ')}`),
    heard: () => out,
    stop: () => { dump.kill('SIGTERM'); holder.kill('SIGKILL'); },
  };
}

describe('OSC on the local network', () => {
  let app;
  let allowed;
  let stranger;

  before(async () => {
    sh('ip link add tlo0 type bridge && ip addr add 10.79.0.1/24 dev tlo0 && ip link set tlo0 up');
    allowed = await host('10.79.0.2', 'tlq');
    stranger = await host('10.79.0.3', 'tlr');
    app = await startApp();
  });

  after(async () => {
    await app?.stop();
    allowed?.stop();
    stranger?.stop();
    try { sh('ip link del tlo0'); } catch { /* gone already */ }
  });

  test('listening on 127.0.0.1 only, the network hears nothing', async () => {
    const answer = await app.call('oscConfig', { on: true, port: PORT, lan: false, allow: ['10.79.0.2'] });
    assert.equal(answer.ok, true, JSON.stringify(answer));
    allowed.send('/tolva/subscribe', 'i', DUMP_PORT);
    await sleep(500);
    assert.equal(allowed.heard(), '');
  });

  test('on the network, the allowed sender is answered and the stranger is not', async () => {
    const answer = await app.call('oscConfig', { lan: true });
    assert.equal(answer.lan, true);
    allowed.send('/tolva/subscribe', 'i', DUMP_PORT);
    stranger.send('/tolva/subscribe', 'i', DUMP_PORT);
    stranger.send('/tolva/strips');
    await waitFor(() => /\/tolva\/subscribe i 10/.test(allowed.heard()), { what: 'the allowed sender answered' });
    const status = await waitFor(async () => {
      const s = await app.call('oscStatus');
      return s.strangers >= 2 ? s : null;
    }, { what: 'the stranger counted' });
    assert.equal(status.subscribers, 1);
    await sleep(300);
    assert.equal(stranger.heard(), '');
  });
});
