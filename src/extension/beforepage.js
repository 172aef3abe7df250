'use strict';
// Runs as the document starts, in the extension's own world, beside
// mainworld.js in the page's. Where nothing of the page is there yet, no
// script of the page has run either: mainworld.js's listener is the first,
// and the content script may trust it with a press's secret. In a document
// the extension reached later (a tab open before it started, which Firefox
// gives every content script at once) that listener may come after the
// page's own, and the content script gives it nothing.
(() => {
  if (Object.getOwnPropertyDescriptor(globalThis, 'pressbirdBeforePage') !== undefined)
    return;
  const root = document.documentElement;
  Object.defineProperty(globalThis, 'pressbirdBeforePage',
                        {value: document.readyState === 'loading' &&
                                    (root === null || root.firstChild === null)});
})();
