// Uses: strips.js (g, h, isNum, say, AM.dispName); names.js (HARMKEY_DEFAULT, KEYSRC_TEXT, KEY_SOURCES,
//   noTr).
  // ---- the Harmonizer's key sources ----

  function harmKeyBits() {
    var v = g('HARMKEY|Harm', HARMKEY_DEFAULT);
    return isNum(v) ? Math.round(Number(v)) : HARMKEY_DEFAULT;
  }

  // The row of key sources, placed above the Harmonizer aux editor in the panel body.
  function harmKeyRow(body) {
    var row = h('div', { class: 'hks-r' });
    KEY_SOURCES.forEach(function (ks) {
      var n = ks[0], bit = ks[1], d = AM.dispName(n);
      var tip = tr('Pakai sebagai sumber chord dan nada: ') + AM.isolate(d) +
        (n === 'Pad' ? tr(' (Pad juga perlu DUCK menyala di strip Pad)') : '');
      // Named by the name it shows (the group names what the buttons are); cut, the tooltip keeps it whole.
      var b = noTr(h('button', { type: 'button', class: 'hks-b', title: tip }, d));
      function paint() { b.setAttribute('aria-pressed', (harmKeyBits() >> bit) & 1 ? 'true' : 'false'); }
      b.addEventListener('click', function () {
        var bits = harmKeyBits() ^ (1 << bit);
        AM.p('HARMKEY|Harm', bits);
        paint();
        say(KEYSRC_TEXT + ' ' + n + ((bits >> bit) & 1 ? ' nyala' : ' mati'));
      });
      paint();
      row.appendChild(b);
    });
    var group = h('div', { class: 'hks', role: 'group', 'aria-label': KEYSRC_TEXT },
      h('div', { class: 'hks-l' }, KEYSRC_TEXT), row,
      h('div', { class: 'hks-t' }, 'Harmonizer mendengarkan sumber yang menyala untuk mencari nada dan chord. ' +
        'Tidak ada yang menyala atau tidak ada suara: memakai suara masukannya sendiri. Ikut disimpan di Scene.'));
    body.insertBefore(group, body.firstChild);
    return group;
  }
  AM.harmKeyRow = harmKeyRow;

