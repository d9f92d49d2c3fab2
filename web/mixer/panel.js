// Uses: strips.js (AUX, h, mix, say); names.js (noTr); keysources.js (harmKeyRow).
  // ---- overlay panel ----

  // The panel remembers the insert its editor shows (null: opened without a slot); the two
  // header buttons act on that insert through its own operations:
  // { on(): bool, toggle(): void, remove(): void, held(): bool (still sits in a drawn slot) }.
  function makePanel() {
    var title = h('b', { class: 'ot', 'data-noi18n': '' });
    var sub = h('small', { class: 'os' });
    var oby = h('button', { type: 'button', class: 'by oby', hidden: true }, 'Aktif');
    var oby2 = h('button', { type: 'button', class: 'by oby2', title: 'Kosongkan slot ini',
      'aria-label': 'Kosongkan slot ini', hidden: true }, 'Kosongkan');
    var close = h('button', { type: 'button', class: 'cl', 'aria-label': 'Tutup editor' }, '✕');
    var body = h('div', { class: 'obody body' });
    var el = h('div', { class: 'ov' },
      h('div', { class: 'hd' }, h('div', { class: 'ohd' }, title, sub), oby, oby2, close), body);
    close.addEventListener('click', function () { shut(true); });
    // Closed, the panel is out of sight, the tab order and the accessibility tree (style sheet);
    // the keyboard focus returns to the control that opened it, or to the one that replaced it.
    function shut(refocus) {
      var back = AM.twin(panel.back);
      var inside = el.contains(document.activeElement);
      el.classList.remove('open');
      panel.back = null;
      if (refocus && inside && back && back.focus) back.focus({ preventScroll: true });
    }
    var panel = {
      el: el, title: title, sub: sub, oby: oby, oby2: oby2, close: close, body: body, ins: null,
      // Fill and show: text for title and subtitle, fill(body) for the contents, and the
      // insert the header buttons act on (none: both hidden; opts.noBypass hides only .oby).
      open: function (t, st, fill, ins, noBypass) {
        title.textContent = t == null ? '' : String(t);
        sub.textContent = st == null ? '' : String(st);
        panel.ins = ins || null;
        if (!el.contains(document.activeElement)) {
          panel.back = document.activeElement;
          // A rebuild that does not wait for the panel (a resize) closes it: the focus then
          // goes to the control that opened it.
          var bk = panel.back && panel.back.getAttribute ? panel.back.getAttribute('data-fk') : null;
          if (bk) el.setAttribute('data-fkb', bk); else el.removeAttribute('data-fkb');
        }
        paintHeader(noBypass);
        while (body.firstChild) body.removeChild(body.firstChild);
        if (typeof fill === 'function') fill(body);
        el.classList.add('open');
        close.focus({ preventScroll: true });
      },
      back: null,
      shut: function () { shut(true); }
    };
    function paintHeader(noBypass) {
      var ins = panel.ins;
      oby.hidden = !ins || !!noBypass;
      oby2.hidden = !ins || !ins.held();
      if (ins && !noBypass) {
        var lit = ins.on();
        oby.textContent = lit ? 'Aktif' : 'Bypass';
        oby.classList.toggle('off', !lit);
        oby.setAttribute('aria-pressed', lit ? 'true' : 'false');
      }
    }
    oby.addEventListener('click', function () {
      var ins = panel.ins;
      if (!ins) return;
      ins.toggle();
      paintHeader(false);
      say(ins.on() ? 'Insert aktif' : 'Insert bypass');
    });
    oby2.addEventListener('click', function () {
      var ins = panel.ins;
      el.classList.remove('open');
      if (ins) ins.remove();
    });
    // The editors: one plug-in instance, or a channel strip.
    // opts: badges (for the editor), before(body) (rows above the editor), ins (see above).
    panel.openEditor = function (id, t, st, opts) {
      var ed = null;
      opts = opts || {};
      panel.open(t, st, function (b) {
        if (typeof opts.before === 'function') opts.before(b);
        var edHost = b;
        if (opts.before) { edHost = h('div', { class: 'obed' }); b.appendChild(edHost); }
        ed = AM.mountEditor(edHost, id, { badges: opts.badges });
      }, opts.ins);
      return ed;
    };
    panel.openStrip = function (strip, suffix, st, ins) {
      panel.open('Channel Strip', st, function (b) {
        AM.mountStrip(b, { strip: strip, suffix: suffix || '' });
      }, ins, true);
    };
    return panel;
  }

  // ---- editor badges and the aux editors ----

  function idx(V, n) { return Math.round(Number(V(n))); }
  // Live texts in the page's language, chosen by the plug-in name before the at sign, exactly.
  var BADGES = {
    Echo: [function (V) { return tr(idx(V, 'Base') === 1 ? 'Tempo belum terdeteksi' : 'Waktu manual'); }],
    Harm: [function (V) { return tr(idx(V, 'Key Mode') === 1 ? 'Mendengarkan musik untuk mencari nada...' : 'Nada manual'); }],
    Chorus: [function (V) { return tr(idx(V, 'Sync') === 1 ? 'Tempo ikut deteksi' : 'Tempo bebas'); }]
  };
  function badgesOf(id) {
    var name = String(id).split('@')[0];
    if (name === 'Denoise') return AM.DENOISE_BADGES || [];
    return own.call(BADGES, name) ? BADGES[name] : [];
  }
  function catTitle(name) {
    var pl = AM.PL || {};
    return own.call(pl, name) && pl[name].title ? pl[name].title : name;
  }

  // An aux's own effect in the panel: from its slot (ins given) or from a send menu (ins null,
  // both header buttons hidden). The aux's own instance id is its internal name.
  function openAuxEditor(panel, aux, ins) {
    return panel.openEditor(aux, catTitle(aux), AUX[aux].sub, {
      badges: badgesOf(aux), ins: ins,
      before: aux === 'Harm' ? harmKeyRow : null
    });
  }

  // ---- pick list ----

  // A modal list over the whole page: rows of {text, tip, action}. It lives in the document
  // body, so a rebuild of the mixer under it leaves it alone. At most one is open (mix.pick).
  var SEARCH_FROM = 8;

  // opts.search false: a list of things other than plug-ins, never searched.
  function pickList(title, rows, opts) {
    if (mix.pick) mix.pick.close();
    var back = document.activeElement;
    var shade = h('div', { class: 'pkb' });
    // The title may carry a strip name: it translates itself and names the dialog and its menu.
    // The menu holds the rows alone; title and search field stand beside it in the dialog.
    var tid = 'pkt' + (++mix.pickSeq);
    var menu = h('div', { class: 'pkm', role: 'menu', 'aria-labelledby': tid });
    var box = h('div', { class: 'pk', role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': tid },
      noTr(h('div', { class: 'pkt', id: tid }, AM.trParts(title))));
    var items = [], search = null, forget = null;
    shade.appendChild(box);

    function close() {
      if (mix.pick !== pick) return;
      mix.pick = null;
      if (forget) forget();
      if (shade.parentNode) shade.parentNode.removeChild(shade);
      var to = AM.twin(back);
      if (to && typeof to.focus === 'function') to.focus({ preventScroll: true });
    }
    function choose(r) { close(); if (typeof r.action === 'function') r.action(); }
    function visible() { return items.filter(function (it) { return !it.el.hidden; }); }
    function step(el, dir) {
      var vis = visible(), i = -1;
      for (var k = 0; k < vis.length; k++) if (vis[k].el === el) i = k;
      var j = i + dir;
      if (j >= 0 && j < vis.length) vis[j].el.focus();
      else if (j < 0 && search) search.focus();
    }

    if (rows.length >= SEARCH_FROM && !(opts && opts.search === false)) {
      search = h('input', { type: 'text', class: 'pks', placeholder: 'Cari plug-in', 'aria-label': 'Cari plug-in',
        title: 'Ketik nama plug-in untuk mencari', autocomplete: 'off', spellcheck: 'false' });
      search.addEventListener('input', function () {
        var q = search.value.trim().toLowerCase(), n = 0;
        items.forEach(function (it) {
          var show = it.low.indexOf(q) >= 0;
          it.el.hidden = !show;
          if (show) n++;
        });
        say(n === 1 ? 'Satu plug-in cocok' : n + ' plug-in cocok');
      });
      search.addEventListener('keydown', function (e) {
        var vis = visible();
        if (e.key === 'ArrowDown') { e.preventDefault(); if (vis.length) vis[0].el.focus(); }
        else if (e.key === 'Enter') { e.preventDefault(); if (vis.length === 1) choose(vis[0].row); }
      });
      box.appendChild(search);
    }
    box.appendChild(menu);
    // A row's text and tip may carry names as well: each row translates its own texts. A name
    // is isolated, so a right-to-left mark in it cannot turn the fixed words around it.
    rows.forEach(function (r) {
      var text = AM.trParts(r.text);
      var el = noTr(h('div', { class: 'pki', role: 'menuitem', tabindex: '0', title: r.tip ? AM.trParts(r.tip) : text },
        AM.isolated(r.text)));
      var it = { el: el, row: r, low: AM.plain(r.text).toLowerCase() };
      el.addEventListener('click', function (e) { e.stopPropagation(); choose(r); });
      el.addEventListener('keydown', function (e) {
        if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); choose(r); }
        else if (e.key === 'ArrowDown') { e.preventDefault(); step(el, 1); }
        else if (e.key === 'ArrowUp') { e.preventDefault(); step(el, -1); }
        // Typing searches: the key goes on into the search field.
        else if (search && e.key.length === 1 && !e.ctrlKey && !e.metaKey && !e.altKey) search.focus();
      });
      items.push(it);
      menu.appendChild(el);
    });
    box.addEventListener('keydown', function (e) {
      if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); close(); }
    });
    AM.holdTab(box);
    shade.addEventListener('click', function (e) { if (e.target === shade) close(); });
    // Presses inside the list never reach the mixer's own gestures under it.
    shade.addEventListener('pointerdown', function (e) { e.stopPropagation(); });

    var pick = { el: shade, box: box, close: close };
    mix.pick = pick;
    forget = AM.layerOpened(shade, close);
    document.body.appendChild(shade);
    if (items.length) items[0].el.focus(); else if (search) search.focus();
    return pick;
  }
  AM._pickList = pickList;

