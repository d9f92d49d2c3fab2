// Uses: connect.js (POLL_MS, backToList, bridge, byId, call, completed, doConnect, info, onListKey,
//   openLang, paintLang, pickLang, poll, renderList, rowIndex, select, toCode); manualview.js (openManual);
//   session.js (closed, onLine, storeState).
  // ---- start ----
  (function () {
    var b = bridge();
    if (b) {
      b.addEventListener('__juce__complete', completed);
      b.addEventListener('rm', function (line) { onLine(line); });
      b.addEventListener('rmclosed', function (reason) { closed(reason); });
      b.addEventListener('rmstore', function (state) { storeState(state); });
    }

    var dl = byId('dl');
    dl.addEventListener('click', function (ev) {
      var i = rowIndex(ev);
      if (i >= 0) select(i, false);
    });
    dl.addEventListener('dblclick', function (ev) {
      var i = rowIndex(ev);
      if (i < 0) return;
      select(i, false);
      toCode();
    });
    dl.addEventListener('keydown', onListKey);

    byId('nx').addEventListener('click', toCode);
    byId('bk').addEventListener('click', backToList);
    byId('ok').addEventListener('click', doConnect);
    ['mnc', 'mno'].forEach(function (id) {
      var btn = byId(id);
      btn.addEventListener('click', function () { openManual(btn); });
    });

    var lng = document.querySelector('.lng');
    lng.addEventListener('click', function (ev) {
      var span = ev.target.closest('[data-l]');
      if (span) pickLang(span.getAttribute('data-l'));
    });
    lng.addEventListener('keydown', function (ev) {
      var span = ev.target.closest('[data-l]');
      if (!span || (ev.key !== 'Enter' && ev.key !== ' ')) return;
      ev.preventDefault();
      pickLang(span.getAttribute('data-l'));
    });

    setInterval(poll, POLL_MS);
    paintLang();

    // The host remembers the language; the address says which one this page shows. Reloading
    // only while the address names none keeps this to one reload.
    call('rmInfo').then(function (answer) {
      info = answer && typeof answer === 'object' ? answer : {};
      var lang = info.lang === 'id' ? 'id' : 'en';
      if (lang !== AM.lang && !/[?&]lang(=|&|$)/.test(window.location.search)) openLang(lang);
    });

    renderList();
  })();

