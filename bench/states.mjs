// Mixer states the benchmarks build from.

// Six plug-ins on every strip; the microphones start with their channel strip.
export function fullInserts() {
  const st = { 'DEF106': 1 };
  const six = ['EQ', 'Comp', 'Limiter', 'Multiband', 'Reverb', 'Meter Suite'];
  for (const m of ['Mic 1', 'Mic 2']) for (const k of ['SPLIT|', 'SIX|', 'CSBACK|']) st[k + m] = 1;
  for (const n of ['Mic 1', 'Mic 2', 'Guest', 'Guest 2', 'Browser', 'Player', 'Pad', 'Chorus', 'Echo', 'Reverb', 'Harm',
    'Phaser', 'Flanger', 'Master']) {
    const names = n.startsWith('Mic') ? ['Channel Strip'].concat(six.slice(1)) : six;
    names.forEach((p, q) => { st[`SLOT|${n}|${q}`] = p; });
  }
  return st;
}
