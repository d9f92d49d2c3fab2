// Uses: connect.js (byId).
  // ---- manual viewer ----
  var manualOpener = null;

  // Built on first use. The manual is our own embedded document in both languages, so it goes
  // in as markup and is marked untranslatable; it never holds text from a phone or a user.
  function manualViewer() {
    var viewer = byId('mnv');
    if (viewer) return viewer;
    var lang = AM.lang === 'id' ? 'id' : 'en';
    var book = window.RMAN && typeof window.RMAN[lang] === 'string' ? window.RMAN[lang] : '';
    var body = AM.h('div', { id: 'mnb', 'data-noi18n': '', tabindex: '0' });
    body.innerHTML = book;
    chapters(body);
    var picker = AM.h('select', { id: 'mns', 'aria-label': AM.tr('Pilih bab'), title: AM.tr('Pilih bab') },
      AM.h('option', { value: '' }, AM.tr('Pilih bab')));
    var heads = body.querySelectorAll('h1');
    for (var i = 0; i < heads.length; i++) {
      heads[i].id = 'mh' + i;
      picker.appendChild(AM.h('option', { value: 'mh' + i }, heads[i].textContent));
    }
    picker.addEventListener('change', function () {
      var head = picker.value ? byId(picker.value) : null;
      if (head && body.contains(head)) {
        body.scrollTop += head.getBoundingClientRect().top - body.getBoundingClientRect().top - 6;
        head.setAttribute('tabindex', '-1');
        head.focus({ preventScroll: true });
      }
      // Back to the first option, so the same chapter can be chosen again.
      picker.selectedIndex = 0;
    });
    var close = AM.h('button', { id: 'mnx', class: 'btn', type: 'button', title: AM.tr('Tutup'), 'aria-label': AM.tr('Tutup') },
      AM.tr('Tutup'));
    close.addEventListener('click', closeManual);
    viewer = AM.h('div', { id: 'mnv', role: 'dialog', 'aria-modal': 'true', 'aria-label': AM.tr('Manual'), hidden: true },
      AM.h('div', { class: 'mh' }, AM.h('b', { 'data-noi18n': '' }, AM.tr('Manual')), picker, close),
      body);
    AM.holdTab(viewer);
    viewer.addEventListener('keydown', function (ev) {
      if (ev.key !== 'Escape') return;
      ev.preventDefault();
      closeManual();
    });
    document.body.appendChild(viewer);
    return viewer;
  }

  // Each chapter (a heading and what follows it up to the next) in a section of its own, which
  // the style sheet lays out only when it nears the screen: the first opening then lays out the
  // chapter in view, not the whole book.
  function chapters(body) {
    var book = body.querySelector('.ms') || body, section = null;
    var nodes = Array.prototype.slice.call(book.childNodes);
    for (var i = 0; i < nodes.length; i++) {
      if (nodes[i].nodeName === 'H1' || !section) {
        section = AM.h('section', { class: 'mch' });
        book.insertBefore(section, nodes[i]);
      }
      section.appendChild(nodes[i]);
    }
  }

  function openManual(opener) {
    var viewer = manualViewer();
    manualOpener = opener || document.activeElement;
    byId('mns').selectedIndex = 0;
    viewer.hidden = false;
    byId('mnx').focus();
  }

  function closeManual() {
    var viewer = byId('mnv');
    if (viewer) viewer.hidden = true;
    var back = manualOpener;
    manualOpener = null;
    if (back && back.isConnected && typeof back.focus === 'function') back.focus();
  }
  AM.openManual = openManual;

