// The Debian packages as a user gets them: `./tolva.sh package` writes them into dist/ (or
// TOLVA_DIST), this test unpacks both into a scratch root with dpkg-deb -x, checks what they
// install, and runs the unpacked program under Xvfb against the unpacked simulated phone,
// pairing through the connect screen. The unpacked binaries use the system's Qt and its web
// engine resources exactly as installed ones do, since Qt comes from Debian.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const DIST = path.resolve(ROOT, process.env.TOLVA_DIST || 'dist');
const APP_ID = 'id.tolva.remote';
// Every fixed size the hicolor theme has a folder of application icons for.
const ICON_SIZES = /^Directories=(.*)$/m.exec(readFileSync('/usr/share/icons/hicolor/index.theme', 'utf8'))[1]
  .split(',').map((d) => /^(\d+)x\1\/apps$/.exec(d)).filter(Boolean).map((m) => Number(m[1]));

const run = (cmd, ...args) => execFileSync(cmd, args, { encoding: 'utf8' });

// The one package file of that name in dist/ (an old version left beside it would be ambiguous).
function debOf(name) {
  const hits = existsSync(DIST) ? readdirSync(DIST).filter((f) => f.startsWith(`${name}_`) && f.endsWith('.deb')) : [];
  assert.equal(hits.length, 1, `one ${name} package in ${DIST} (run ./tolva.sh package), found: ${hits.join(', ') || 'none'}`);
  return path.join(DIST, hits[0]);
}

// Width and height from a PNG's header chunk.
function pngSize(file) {
  const b = readFileSync(file);
  assert.equal(b.toString('latin1', 1, 4), 'PNG', `${file} is a PNG`);
  return [b.readUInt32BE(16), b.readUInt32BE(20)];
}

function desktopEntry(file) {
  const out = {};
  for (const line of readFileSync(file, 'utf8').split('\n')) {
    const m = /^([A-Za-z0-9-]+)=(.*)$/.exec(line);
    if (m) out[m[1]] = m[2];
  }
  return out;
}

const program = debOf('tolva-remote');
const phonePkg = debOf('tolva-remote-simphone');
const field = (deb, name) => run('dpkg-deb', '-f', deb, name).trim();
const contents = (deb) => run('dpkg-deb', '-c', deb).trim().split('\n').map((l) => l.split(/\s+/).slice(5).join(' ').replace(/^\.\//, '/'));

describe('the Debian packages', () => {
  let root;
  const at = (p) => path.join(root, p);

  before(() => {
    root = mkdtempSync(path.join(os.tmpdir(), 'tolva-pkg-'));
    for (const deb of [program, phonePkg]) run('dpkg-deb', '-x', deb, root);
  });

  after(() => root && rmSync(root, { recursive: true, force: true }));

  test('the program package installs the program, its menu entry, man page, icon in every size and software-centre data under /usr', () => {
    assert.ok(ICON_SIZES.length >= 9, `icon sizes of the theme: ${ICON_SIZES}`);
    const expected = [
      '/usr/bin/TolvaRemote',
      `/usr/share/applications/${APP_ID}.desktop`,
      `/usr/share/metainfo/${APP_ID}.metainfo.xml`,
      `/usr/share/icons/hicolor/scalable/apps/${APP_ID}.svg`,
      ...ICON_SIZES.map((s) => `/usr/share/icons/hicolor/${s}x${s}/apps/${APP_ID}.png`),
      '/usr/share/man/man1/TolvaRemote.1.gz',
      '/usr/share/doc/tolva-remote/copyright',
      '/usr/share/doc/tolva-remote/changelog.Debian.gz',
    ];
    const files = contents(program).filter((p) => !p.endsWith('/'));
    assert.deepEqual([...files].sort(), [...expected].sort());
    assert.ok(statSync(at('usr/bin/TolvaRemote')).mode & 0o111, 'the program is executable');
    for (const s of ICON_SIZES) {
      assert.deepEqual(pngSize(at(`usr/share/icons/hicolor/${s}x${s}/apps/${APP_ID}.png`)), [s, s], `the ${s}x${s} icon`);
    }
    assert.match(field(program, 'Section'), /^sound$/);
  });

  test('the simulated phone package installs only the phone, its man page and its documents', () => {
    const files = contents(phonePkg).filter((p) => !p.endsWith('/'));
    assert.deepEqual([...files].sort(), [
      '/usr/bin/tolva-phone',
      '/usr/share/doc/tolva-remote-simphone/changelog.Debian.gz',
      '/usr/share/doc/tolva-remote-simphone/copyright',
      '/usr/share/man/man1/tolva-phone.1.gz',
    ]);
    assert.match(field(phonePkg, 'Version'), new RegExp(`^${field(program, 'Version').replace(/[.+]/g, '\\$&')}$`),
      'both packages come from the same build');
  });

  test('dependencies are computed from the binaries: Qt and its web engine for the program, no Qt for the phone', () => {
    const deps = field(program, 'Depends');
    for (const lib of ['libqt6webenginewidgets6', 'libqt6webenginecore6-bin', 'libqt6webchannel6', 'libqt6keychain1', 'libc6']) {
      assert.match(deps, new RegExp(`(^|, )${lib} \\(>= `), `Depends names ${lib} with a version`);
    }
    const phoneDeps = field(phonePkg, 'Depends');
    assert.match(phoneDeps, /(^|, )libc6 \(>= /);
    assert.doesNotMatch(phoneDeps, /qt6/i);
    // apt finds every dependency (nothing is installed: a simulation; a machine that has the
    // packages installed already gets "already the newest version").
    const plan = run('apt-get', 'install', '--simulate', '-q', program, phonePkg);
    for (const name of ['tolva-remote', 'tolva-remote-simphone']) {
      assert.match(plan, new RegExp(`^(Inst ${name} |${name} is already the newest)`, 'm'), plan);
    }
  });

  test('the menu entry and the software-centre data pass their validators and name the installed files', () => {
    const desktop = at(`usr/share/applications/${APP_ID}.desktop`);
    const metainfo = at(`usr/share/metainfo/${APP_ID}.metainfo.xml`);
    run('desktop-file-validate', desktop);
    run('appstreamcli', 'validate', '--no-net', metainfo);
    const entry = desktopEntry(desktop);
    assert.equal(entry.Name, 'Tolva Remote');
    assert.deepEqual(entry.Categories.split(';').filter(Boolean), ['Audio', 'AudioVideo']);
    assert.ok(existsSync(at(`usr/bin/${entry.Exec}`)), `Exec=${entry.Exec} is the installed program`);
    assert.equal(entry.Icon, APP_ID);
    const xml = readFileSync(metainfo, 'utf8');
    assert.match(xml, new RegExp(`<launchable type="desktop-id">${APP_ID}\\.desktop</launchable>`));
    assert.match(xml, /<release version="1\.0\.7"/);
    // Every screenshot is one of docs/, with a caption.
    const shots = [...xml.matchAll(/<screenshot[^>]*>\s*<caption>[^<]+<\/caption>\s*<image[^>]*>[^<]*\/([^/<]+)<\/image>/g)].map((m) => m[1]);
    assert.ok(shots.length >= 2, 'screenshots with captions');
    for (const s of shots) assert.ok(existsSync(path.join(ROOT, 'docs', s)), `docs/${s}`);
    assert.equal(shots.length, (xml.match(/<screenshot[ >]/g) || []).length, 'every screenshot has a caption');
  });

  test('lintian finds no error in either package', () => {
    const r = spawnSync('lintian', ['--fail-on', 'error', '--display-info', program, phonePkg], { encoding: 'utf8' });
    const tags = r.stdout.split('\n').filter((l) => /^[EWIPX]: /.test(l));
    if (tags.length) console.log(`lintian:\n${tags.join('\n')}`);
    assert.equal(r.status, 0, `lintian failed:\n${r.stdout}${r.stderr}`);
    assert.deepEqual(tags.filter((l) => l.startsWith('E: ')), []);
  });

  test('the unpacked program pairs with the unpacked simulated phone through the connect screen', async () => {
    process.env.TOLVA_BUILD = at('usr/bin');
    const { makeHome, startApp, startPhone, waitFor, secretLookup, PROGRAM, PHONE } = await import('../e2e/app.mjs');
    assert.equal(PROGRAM, at('usr/bin/TolvaRemote'));
    assert.equal(PHONE, at('usr/bin/tolva-phone'));
    const home = makeHome();
    const phone = await startPhone({ changes: 0 });
    let app;
    try {
      app = await startApp({ home });
      // The window's class is what a desktop shell matches against the entry's StartupWMClass.
      const win = await waitFor(() => run('xdotool', 'search', '--onlyvisible', '--pid', String(app.proc.pid)).trim().split('\n')[0],
        { what: 'the program\'s window' });
      const wmClass = run('xprop', '-id', win, 'WM_CLASS');
      const entry = desktopEntry(at(`usr/share/applications/${APP_ID}.desktop`));
      assert.ok(wmClass.includes(`"${entry.StartupWMClass}"`), `${wmClass.trim()} names ${entry.StartupWMClass}`);

      await waitFor(() => app.evaluate(`[...document.querySelectorAll('#dl .dev b')].some((b) => b.textContent === 'HP Simulasi')`),
        { what: 'the simulated phone in the list' });
      await app.click('#dl .dev');
      await app.click('#nx');
      await waitFor(() => app.evaluate(`!document.querySelector('#code').hidden`), { what: 'the code screen' });
      await app.click('#cd input');
      await app.type(phone.code);
      await app.click('#ok');
      await app.waitEvent('rm', (line) => line.includes('"welcome"'));
      await waitFor(() => app.evaluate(`!document.querySelector('#on').hidden && document.querySelectorAll('#app .c').length >= 14`),
        { what: 'the mixer of the paired phone' });
      // The pairing is kept: the phone id in the settings, its token in the Secret Service.
      const uid = home.settings()['uidForIp_127.0.0.1'];
      assert.match(uid, /^[0-9a-f]{1,32}$/);
      assert.match((await secretLookup(`tok_${uid}`)).trim(), /^[0-9a-f]{64}$/);
    } finally {
      await app?.stop();
      await phone.stop();
      home.remove();
    }
  });
});
