'use strict';
// Answers the background's page calls for this frame's document, in the
// extension's own world: page script sees none of it and cannot change the
// prototypes it reads through. Each document has a name of its own; a call
// that names another (the tab navigated, or came back from the back-forward
// cache) is refused as gone, so a stale document never reads a new page.
// Runs before page.js, so the page operations find `pressbirdChanged` and
// tell Pressbird of a change as soon as it happens.
(() => {
  const api = globalThis.browser ?? globalThis.chrome;
  // A second injection into a document that has us keeps the first.
  if (Object.getOwnPropertyDescriptor(globalThis, 'pressbirdConnector') !== undefined)
    return;
  Object.defineProperty(globalThis, 'pressbirdConnector', {value: true});

  const newName = () => {
    const bytes = crypto.getRandomValues(new Uint8Array(16));
    return Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
  };
  let name = newName();
  const rename = (event) => {
    if (event.isTrusted)
      name = newName();
  };
  addEventListener('pagehide', rename, true);
  // A frame tells when it comes and goes, so that Pressbird lists a tab's
  // frames again only after a change.
  if (window !== window.top) {
    const tellFrames = () => api.runtime.sendMessage({frames: true}).catch(() => {});
    tellFrames();
    addEventListener('pagehide', tellFrames, true);
  }
  addEventListener('pageshow', (event) => event.persisted && rename(event), true);
  // The background's look at every frame of a tab reads the name here.
  Object.defineProperty(globalThis, 'pressbirdDocument', {value: () => name});

  // Called by the page operations once after the first change since a read.
  Object.defineProperty(globalThis, 'pressbirdChanged', {
    value: () => {
      api.runtime.sendMessage({changed: name}).catch(() => {});
    },
  });
  // Installed by page.js, which runs next.
  let operations = null;
  let known = null;

  // Only a web page, or a frame of one, as the document shows now: the
  // background lists no other, and this is the word of the document itself.
  const {isWebPageAddress, isWebFrameAddress} = globalThis.pressbirdAddresses;
  const webDocument = () => (window === window.top ? isWebPageAddress(location.href)
                                                   : isWebFrameAddress(location.href) &&
                                                         framedByWebPages());
  // No document around a frame is an extension's page or a browser's, as
  // far as the frame can tell. An opaque origin ("null": a sandboxed frame)
  // names no scheme: the background's look at the frame tree tells those.
  function framedByWebPages() {
    const origins = location.ancestorOrigins ?? [];
    for (let i = 0; i < origins.length; ++i) {
      if (origins[i] !== 'null' && !isWebPageAddress(origins[i]))
        return false;
    }
    return true;
  }

  // A window the pressed element's handler asked for and the pop-up blocker
  // held back, as mainworld.js tells under the secret given for this press
  // alone, taken once. Where the watcher may not be the first listener (it
  // came after the page's own script, or document.open() erased it; see
  // beforepage.js), it is given no secret and tells nothing.
  const watcherFirst = () => {
    const first = Object.getOwnPropertyDescriptor(globalThis, 'pressbirdWatcherFirst')?.value;
    return typeof first === 'function' && first() === true;
  };
  // The press arms the watch itself, once the element proved the one read,
  // just before its click: a press refused before that arms nothing. With
  // it come the link's own address, and for a link to a new tab that address
  // again, for the background to open where the pop-up blocker held the tab
  // back (Firefox holds back a script's press of such a link, and says
  // nothing of it).
  const press = (args) => {
    let secret = null;
    let blockedOpen = null;
    const take = (event) => {
      if (blockedOpen !== null || typeof event.detail !== 'string')
        return;
      try {
        blockedOpen = new URL(event.detail, document.baseURI).href;
      } catch (notAnAddress) {
        blockedOpen = '';
      }
    };
    const reported = () => 'pressbird-opened-' + secret;
    const arm = () => {
      if (!watcherFirst())
        return;
      secret = newName();
      addEventListener(reported(), take, true);
      dispatchEvent(new CustomEvent('pressbird-press', {detail: secret}));
    };
    try {
      const answer = operations.click({...args, ownHref: true, arm}) ?? null;
      if (!Array.isArray(answer))
        return {value: answer};
      const [value, href, blank] = answer;
      return {value, ownHref: href, blankOpen: blank ? href : undefined,
              blockedOpen: blockedOpen ?? undefined};
    } finally {
      if (secret !== null) {
        dispatchEvent(new CustomEvent('pressbird-pressed', {detail: secret}));
        removeEventListener(reported(), take, true);
      }
    }
  };

  api.runtime.onMessage.addListener((message, sender, sendResponse) => {
    if (sender.id !== api.runtime.id || message === null || typeof message !== 'object')
      return false;
    if (!webDocument()) {
      sendResponse({gone: true, error: 'not a web page'});
      return false;
    }
    if (message.open === true) {
      sendResponse({doc: name});
      return false;
    }
    if (message.doc !== name) {
      sendResponse({gone: true});
      return false;
    }
    if (operations === null) {
      // An own property of this world's global: no element named like it stands in.
      operations = Object.getOwnPropertyDescriptor(globalThis, 'pressbirdPage')?.value ?? null;
      if (operations === null) {
        sendResponse({error: 'the page operations are missing'});
        return false;
      }
      known = new Set(Object.keys(operations));
    }
    if (!known.has(message.call)) {
      sendResponse({error: 'no such page operation'});
      return false;
    }
    try {
      sendResponse(message.call === 'click' ? press(message.args)
                                            : {value: operations[message.call](message.args) ?? null});
    } catch (error) {
      sendResponse({error: String(error && error.message || error)});
    }
    return false;
  });
})();
