// The demo on a machine without a display (tolva.sh runs this under Xvfb with a private session
// bus and Secret Service): the simulated phone and the program start, the phone shows up in the
// program's list, a user's pairing is played through the page (pick the phone, type its code,
// connect), and screenshots of both moments are written to the folder given as the argument.
import path from 'node:path';
import { mkdirSync } from 'node:fs';

import { makeHome, startApp, startPhone, waitFor } from '../../tests/e2e/app.mjs';

const outDir = path.resolve(process.argv[2] || '/tmp/tolva-demo');
mkdirSync(outDir, { recursive: true });

const home = makeHome();
const phone = await startPhone({ changes: 4000 });
console.log(`Simulated phone "HP Simulasi" on 127.0.0.1:${phone.port}; its pairing code: ${phone.code}`);
const app = await startApp({ home });
let failed = false;
try {
  await waitFor(async () => (await app.call('rmPhones')).some((p) => p.port === phone.port),
    { timeoutMs: 5000, what: 'the phone in the program\'s list' });
  console.log('The program lists the phone.');
  // The page asks for the list once a second; give its list a moment to show the phone.
  await waitFor(() => app.evaluate(`!!document.querySelector('#dl .dev')`), { timeoutMs: 3000, what: 'the phone row' });
  console.log(`Screenshot of the connect screen: ${await app.screenshot(path.join(outDir, 'connect.png'))}`);

  // Pair the way a user does: pick the phone, continue, type the code, connect.
  await app.click('#dl .dev');
  await app.click('#nx');
  await waitFor(() => app.evaluate(`!document.querySelector('#code').hidden && !!document.querySelector('#cd input')`),
    { timeoutMs: 2000, what: 'the code screen' });
  await app.click('#cd input');
  await app.type(phone.code);
  await app.click('#ok');
  await app.waitEvent('rm', (line) => line.includes('"welcome"'), { timeoutMs: 8000 });
  console.log('Paired through the connect screen.');
  await waitFor(() => app.evaluate(`!document.querySelector('#on').hidden`), { timeoutMs: 4000, what: 'the mixer' });
  await new Promise((r) => setTimeout(r, 500)); // a few meter frames
  console.log(`Screenshot after pairing: ${await app.screenshot(path.join(outDir, 'paired.png'))}`);
} catch (e) {
  failed = true;
  console.error(`The demo did not get through: ${e.message}`);
} finally {
  await app.stop();
  await phone.stop();
  home.remove();
}
process.exit(failed ? 1 : 0);
