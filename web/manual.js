(function () {
  'use strict';
  var AM = window.AM = window.AM || {};

  // The manual in both languages, one HTML fragment each; the viewer shows the page's language.
  // Until the manual's text lands both are empty and the viewer opens blank.
  window.RMAN = window.RMAN || { en: '', id: '' };

})();
