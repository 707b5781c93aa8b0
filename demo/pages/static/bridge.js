// Calls the members of cef.app and shows (and reports to the demo service) what they gave.
(function () {
  'use strict';
  var data = document.body.dataset;
  var results = document.getElementById('results');

  function app() {
    return (typeof cef === 'object' && cef && typeof cef.app === 'object' && cef.app) || null;
  }

  function describe(value) {
    if (value === undefined) return 'undefined';
    try { return JSON.stringify(value); } catch (e) { return String(value); }
  }

  function show(name, outcome) {
    var item = document.createElement('li');
    item.setAttribute('data-member', name);
    item.textContent = name + ' → ' + outcome;
    results.appendChild(item);
    fetch('/report', { method: 'POST', headers: { 'Content-Type': 'text/plain' },
                       body: name + ' => ' + outcome }).catch(function () {});
  }

  function call(name, action) {
    var a = app();
    if (!a) { show(name, 'cef.app not available'); return; }
    try { show(name, action(a)); } catch (e) { show(name, 'error: ' + e); }
  }

  var members = {
    'get-param': ['test_param (read)', function (a) { return describe(a.test_param); }],
    'set-param': ['test_param = value', function (a) {
      a.test_param = document.getElementById('param-value').value;
      return 'now ' + describe(a.test_param);
    }],
    'test-object': ['test_object().param', function (a) { return describe(a.test_object().param); }],
    'get-message': ['test_object().GetMessage()', function (a) {
      return describe(a.test_object().GetMessage());
    }],
    'open-bidview': ['open_bidview', function (a) {
      if (!data.bidDoc) return 'no sample document given to the demo service';
      return 'returned ' + describe(a.open_bidview(data.bidDoc));
    }],
    'open-sucview': ['open_sucview', function (a) {
      if (!data.sucDoc) return 'no sample document given to the demo service';
      return 'returned ' + describe(a.open_sucview(data.sucDoc));
    }],
    'open-join': ['open_join', function (a) { return 'returned ' + describe(a.open_join()); }],
    'open-findid': ['open_findid', function (a) { return 'returned ' + describe(a.open_findid()); }],
    'open-findpw': ['open_findpw', function (a) { return 'returned ' + describe(a.open_findpw()); }],
    'go-g2b': ['go_g2b', function (a) {
      return 'returned ' + describe(a.go_g2b('bid', data.bidNumber));
    }],
    'g2b-filedown': ['g2b_filedown', function (a) {
      return 'returned ' + describe(a.g2b_filedown('x')) + ' (no effect expected)';
    }]
  };

  Object.keys(members).forEach(function (id) {
    document.getElementById(id).addEventListener('click', function () {
      call(members[id][0], members[id][1]);
    });
  });

  var status = document.getElementById('status');
  if (app()) {
    status.textContent = 'cef.app available';
    status.className = 'badge ok';
  } else {
    status.textContent = 'cef.app not available';
    status.className = 'badge missing';
  }
  fetch('/beacon/bridge-' + (app() ? 'available' : 'not-available'));

  // ?auto=1 runs the members that open nothing outside the window, for unattended checks.
  if (/[?&]auto=1(&|$)/.test(location.search)) {
    ['get-param', 'set-param', 'get-param', 'test-object', 'get-message', 'g2b-filedown']
      .forEach(function (id) { call(members[id][0], members[id][1]); });
  }
})();
