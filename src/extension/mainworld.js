'use strict';
// In the page's own world, where its window.open is. A press from the
// extension carries no user activation, so the pop-up blocker holds back a
// window the pressed element's handler asks for, where a person's click
// would have opened it. While the content script presses an element (and only
// then), a window.open that the browser refuses is reported to it, and the
// extension opens that address as a tab beside this one. The page's own
// window.open is back in place as soon as the press returns; a page that
// replaced it keeps its own.
//
// The page must not be able to make up such a report (the extension would
// open its address, and log an outcome the page chose). The content script
// gives a secret for each press in the event that starts it; this script runs
// before any of the page's own, so its listener is the first and stops the
// event there: no listener of the page ever sees the secret. The report is
// an event whose very name holds the secret, which the page cannot listen for.
// document.open() would erase that listener, and let the page's come first:
// the content script asks beforepage.js before each press whether listeners
// were erased, and gives no secret if so.
//
// Neither browser tells an extension of a window its pop-up blocker held
// back, so the watch stands in for window.open, as much like it as a script
// can be: a proxy of the browser's own function (its name, length, missing
// prototype, `new` refused, own keys), with Function.prototype.toString
// answering for both as for the browser's own. What a page can still tell,
// during a press only: that window.open (and Function.prototype.toString) is
// not the very object it kept from before, that the toString it kept gives a
// proxy's nameless native source, and, from code of its own that
// runs inside window.open (an address object's toString), one frame of this
// script in a stack trace. A page that made window.open an accessor, or not
// configurable, keeps it: that press has no watch.
(() => {
  const open = window.open;
  const {apply} = Reflect;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const stop = Event.prototype.stopImmediatePropagation;
  const detailOf = Object.getOwnPropertyDescriptor(CustomEvent.prototype, 'detail').get;
  const Custom = CustomEvent;
  const text = String;
  // Looked at through what was taken here: a method the page replaced later
  // (a RegExp's exec, a string's charCodeAt) would be handed the secret.
  const codeAt = String.prototype.charCodeAt;
  const isSecret = (said) => {
    if (typeof said !== 'string' || said.length !== 32)
      return false;
    for (let i = 0; i < 32; ++i) {
      const code = apply(codeAt, said, [i]);
      if (!((code >= 48 && code <= 57) || (code >= 97 && code <= 102)))
        return false;
    }
    return true;
  };
  let secret = null;
  // Handlers without a prototype: a trap the page adds to Object.prototype
  // is none of theirs.
  const watched = new Proxy(open, {
    __proto__: null,
    apply(target, self, args) {
      const opened = apply(target, self, args);
      if (opened === null && secret !== null)
        apply(dispatch, window, [new Custom('pressbird-opened-' + secret,
                                            {__proto__: null, detail: text(args[0] ?? '')})]);
      return opened;
    },
  });
  const functions = Function.prototype;
  const toString = functions.toString;
  const sourceOf = new Proxy(toString, {
    __proto__: null,
    apply(target, self, args) {
      return apply(target, self === watched ? open : self === sourceOf ? target : self, args);
    },
  });
  // Swapped only as an own, configurable data property, looked at and set
  // by what was taken here: an accessor the page put on window.open would run
  // while the press's event, and so its secret, is window.event. Nothing of
  // the page runs in these listeners.
  const {getOwnPropertyDescriptor: describe, defineProperty: define} = Reflect;
  const {hasOwn} = Object;
  const swap = (object, key, from, to) => {
    const was = describe(object, key);
    if (was === undefined || !hasOwn(was, 'value') || was.configurable !== true)
      return false;
    if (was.value === to)
      return true;
    return was.value === from &&
           define(object, key, {__proto__: null, value: to, writable: was.writable,
                                enumerable: was.enumerable, configurable: true});
  };
  const secretOf = (event) => {
    apply(stop, event, []);
    const said = apply(detailOf, event, []);
    return isSecret(said) ? said : null;
  };
  addEventListener('pressbird-press', (event) => {
    const said = secretOf(event);
    if (said !== null && swap(window, 'open', open, watched)) {
      secret = said;
      swap(functions, 'toString', toString, sourceOf);
    }
  }, true);
  addEventListener('pressbird-pressed', (event) => {
    const said = secretOf(event);
    if (said !== null && said === secret) {
      secret = null;
      swap(window, 'open', watched, open);
      swap(functions, 'toString', sourceOf, toString);
    }
  }, true);
})();
