'use strict';
// Runs as the document starts, in the extension's own world, beside
// mainworld.js in the page's. Where nothing of the page is there yet, no
// script of the page has run either: mainworld.js's listener is the first,
// and the content script may trust it with a press's secret. In a document
// the extension reached later (a tab open before it started, which Firefox
// gives every content script at once) that listener may come after the
// page's own, and the content script gives it nothing.
//
// It stays the first only while no listener of this window was erased:
// document.open() erases every one, whichever world added it, and the page's
// own then comes first. One of ours, added now under a name no page knows,
// still hears its event exactly while none was.
(() => {
  if (Object.getOwnPropertyDescriptor(globalThis, 'pressbirdWatcherFirst') !== undefined)
    return;
  const root = document.documentElement;
  const before = document.readyState === 'loading' && (root === null || root.firstChild === null);
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  const kept = 'pressbird-kept-' + Array.from(bytes, (byte) => byte.toString(16)).join('');
  let heard = false;
  addEventListener(kept, () => { heard = true; }, true);
  Object.defineProperty(globalThis, 'pressbirdWatcherFirst', {
    value: () => {
      if (!before)
        return false;
      heard = false;
      dispatchEvent(new Event(kept));
      return heard;
    },
  });
})();
