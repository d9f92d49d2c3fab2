// A desktop whose keyring does not exist yet: storing the first pairing makes the system ask for
// a new keyring password (gnome-keyring's own prompt window). Meanwhile the program's window stays
// alive and says what it waits for; when the user cancels the prompt, the mixer comes and the
// status bar says the pairing will not be remembered.
//
// A session bus and a Secret Service of the test's own, with a fresh home and no keyring in it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';

import { makeHome, startApp, startPhone, waitFor } from './app.mjs';

const PROMPTER = '/usr/libexec/gcr-prompter';
const WAITING_EN = 'Waiting for the system keyring... If the system asks for the keyring password, answer in its window.';

let home;
let bus;
let keyring;
let phone;
let app;

function firstLine(proc) {
  return new Promise((resolve, reject) => {
    let text = '';
    proc.stdout.setEncoding('utf8');
    proc.stdout.on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(text.split('\n')[0].trim());
    });
    proc.once('exit', (code) => reject(new Error(`exited (${code}) before it printed its address`)));
  });
}

before(async () => {
  home = makeHome();
  const env = { ...process.env, ...home.env };
  bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  env.DBUS_SESSION_BUS_ADDRESS = await firstLine(bus);
  keyring = spawn('gnome-keyring-daemon', ['--foreground', '--components=secrets'], { env, stdio: 'ignore' });
  home.env.DBUS_SESSION_BUS_ADDRESS = env.DBUS_SESSION_BUS_ADDRESS;
  phone = await startPhone({ code: '424242', interval: 0 });
  app = await startApp({ home });
});

after(async () => {
  await app?.stop();
  await phone?.stop();
  keyring?.kill('SIGTERM');
  bus?.kill('SIGTERM');
  home?.remove();
});

test('while the system asks for a new keyring password the screen says so; cancelled, the pairing is said not to be remembered',
  { skip: !existsSync(PROMPTER) && 'no keyring prompt (gcr) installed' }, async () => {
    await app.evaluate(`(() => { document.querySelector('details.man').open = true;
      document.getElementById('mip').value = '127.0.0.1'; document.getElementById('mport').value = '${phone.port}'; return true; })()`);
    await app.click('#nx');
    await app.evaluate(`document.querySelector('#cd input').focus(), true`);
    await app.type(phone.code);
    await app.click('#ok');

    // The system's prompt, a window of its own, and the page saying what it waits for.
    const prompt = await waitFor(() => execFileSync('xdotool', ['search', '--onlyvisible', '--class', 'gcr-prompter'],
      { encoding: 'utf8' }).trim().split('\n')[0], { timeoutMs: 20000, what: 'the keyring prompt' });
    await waitFor(async () => (await app.evaluate(`document.getElementById('cst').textContent`)) === WAITING_EN,
      { what: 'the waiting text on the code screen' });
    assert.equal((await app.events()).filter((e) => e.name === 'rmstore').map((e) => e.payload).join(), 'waiting');

    execFileSync('xdotool', ['windowfocus', '--sync', prompt, 'key', 'Escape']);
    await waitFor(async () => app.evaluate(`!document.getElementById('on').hidden`), { what: 'the mixer' });
    await waitFor(async () => (await app.evaluate(`document.getElementById('ost').textContent`)).startsWith('Connected. This pairing is not remembered'),
      { what: 'the notice in the status bar' });
    assert.equal(await app.evaluate(`document.getElementById('ost').className`), 'cst err');
    const said = (await app.events()).filter((e) => e.name === 'rmstore').map((e) => e.payload);
    assert.deepEqual(said, ['waiting', 'answered', 'unsaved-refused']);
    // Nothing went to a file in the store's place.
    assert.deepEqual(Object.keys(home.settings()).filter((k) => k.startsWith('tok_')), []);
  });
