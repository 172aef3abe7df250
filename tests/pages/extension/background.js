'use strict';
// Opens the extension's own confirmation page as soon as it is installed.
(globalThis.browser ?? globalThis.chrome).runtime.onInstalled.addListener(() => {
  (globalThis.browser ?? globalThis.chrome).tabs.create({url: 'confirm.html'});
});
