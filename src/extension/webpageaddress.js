'use strict';
// Which documents are the user's web pages. The user's rules are written for
// web pages; a browser's own pages and any extension's pages (a wallet's
// confirmation, a password manager's pop-up) are never read nor pressed,
// whatever the rules say. The same rule as src/engine/webpageaddress.cpp,
// kept identical to it: a change there is made here too.
// Loaded before the background and the content script, in their own worlds.
(() => {
  if (Object.getOwnPropertyDescriptor(globalThis, 'pressbirdAddresses') !== undefined)
    return;
  // The blanks Qt trims (QChar::isSpace), so both sides read one address alike.
  const blanks = /^[\t-\r \x85\xa0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]+|[\t-\r \x85\xa0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]+$/g;
  const trimmed = (address) => String(address).replace(blanks, '');
  // Letter case of ASCII only.
  const lowerAscii = (text) => text.replace(/[A-Z]/g, (c) => String.fromCharCode(c.charCodeAt(0) + 32));
  const schemeOf = (address) => {
    const colon = address.indexOf(':');
    return colon <= 0 ? '' : lowerAscii(address.slice(0, colon));
  };
  const blankDocument = (address, document) => {
    if (address.length < document.length || lowerAscii(address.slice(0, document.length)) !== document)
      return false;
    const rest = address.slice(document.length);
    return rest === '' || rest[0] === '#' || rest[0] === '?';
  };
  // A top-level page: http:, https: or file:.
  const isWebPageAddress = (address) => ['http', 'https', 'file'].includes(schemeOf(trimmed(address)));
  // A frame of a web page: a web page, or the blank or srcdoc document such a
  // page made itself; never an extension's page embedded as a frame.
  const isWebFrameAddress = (address) => {
    const text = trimmed(address);
    return isWebPageAddress(text) || blankDocument(text, 'about:blank') ||
           blankDocument(text, 'about:srcdoc');
  };
  Object.defineProperty(globalThis, 'pressbirdAddresses',
                        {value: Object.freeze({isWebPageAddress, isWebFrameAddress})});
})();
