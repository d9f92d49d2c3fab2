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

// Six sends on every strip but Master, each with its own level (an aux leaves out itself).
export function fullSends() {
  const st = { 'SET|sendDb': 1 }, aux = ['Chorus', 'Echo', 'Reverb', 'Harm', 'Phaser', 'Flanger'];
  for (const n of ['Mic 1', 'Mic 2', 'Guest', 'Guest 2', 'Browser', 'Player', 'Pad', ...aux]) {
    aux.forEach((a, i) => { st[`SSL|${n}|${i}`] = a === n ? '-' : a; st[`SEND|${n}|${a}`] = -30 + 4 * i; });
  }
  return st;
}

// Mic 1 with a full chain to copy: its channel strip and five plug-ins more, six sends, its own
// fader, pan and colour; Guest with a plug-in of its own, which the paste replaces.
export function fullChain() {
  const st = { 'DEF106': 1, 'SET|sendDb': 1, 'SET|colmig': 1, 'FADER|Mic 1': -6.5, 'PAN|Mic 1': -20, 'COL|Mic 1': '#50c070',
    'SLOT|Guest|0': 'Comp' };
  for (const m of ['Mic 1', 'Mic 2']) for (const k of ['SPLIT|', 'SIX|', 'CSBACK|']) st[k + m] = 1;
  ['Channel Strip', 'EQ 2', 'Comp 2', 'Limiter 2', 'Reverb', 'Echo'].forEach((p, q) => { st[`SLOT|Mic 1|${q}`] = p; });
  ['Chorus', 'Echo', 'Reverb', 'Harm', 'Phaser', 'Flanger'].forEach((a, i) => {
    st[`SSL|Mic 1|${i}`] = a;
    st[`SEND|Mic 1|${a}`] = -30 + 4 * i;
  });
  return st;
}
