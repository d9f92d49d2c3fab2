(function () {
  'use strict';
  var AM = window.AM = window.AM || {};

  // ==== bridge client and connect screen ====

  // ==== remote session ====

})();
