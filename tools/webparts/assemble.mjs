// The served page documents that are joined from parts: web/NAME/order.txt lists the parts of
// NAME.js, one a line (blank lines and lines opening with # left out), and the document is their
// plain concatenation. The build does the same in assemble.cmake; the page tests and benchmarks
// serve what this gives, read from the sources each time, so they never test a stale build.
import { readFileSync, existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

export const WEB = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../web');

// Parts of the document `name` (e.g. 'mixer.js') as paths under web/, or null when it is not
// joined from parts. read(relativePath) gives a file's text (default: from web/ on disk).
export function partsOf(name, read = readWeb) {
  const m = /^([a-z0-9]+)\.js$/.exec(name);
  if (!m) return null;
  const order = m[1] + '/order.txt';
  const text = read(order);
  if (text === null) return null;
  const parts = text.split('\n').map((l) => l.trim()).filter((l) => l && !l.startsWith('#'));
  for (const p of parts) if (/[/\\]/.test(p)) throw new Error(order + ': a part is a file name, not ' + p);
  if (!parts.length) throw new Error(order + ' lists no parts');
  return parts.map((p) => m[1] + '/' + p);
}

// The document's text, or null when it is not joined from parts.
export function assembled(name, read = readWeb) {
  const parts = partsOf(name, read);
  if (!parts) return null;
  return parts.map((p) => {
    const t = read(p);
    if (t === null) throw new Error('missing part web/' + p);
    return t;
  }).join('');
}

function readWeb(rel) {
  const file = path.join(WEB, rel);
  return existsSync(file) ? readFileSync(file, 'utf8') : null;
}
