// Pressbird's aim for a press made with the browser's own pointer input, in
// the same world of the page as page.js (the DevTools backend's isolated
// world, the BiDi sandbox); page.js finds the element, this finds where a
// person would press it and watches what the browser does with the press.
//
// A point is pressed only where the browser's own hit test finds the element
// (or what it holds) on top, inside its visible boxes, clipped to the
// viewport and to every box that clips it. The backend then moves the
// pointer there, and presses only after this world has seen that move arrive
// at that point on the element: a page that puts an overlay there on hover,
// a frame whose place is not where it seems, a zoom the coordinates do not
// follow, all end as no press. While a press is armed, a press of the
// browser's at that point that lands on another element is stopped before
// the page's own listeners of its target see it, and a focused field the
// user types in keeps the focus.
'use strict';
(() => {
  if (Object.getOwnPropertyDescriptor(globalThis, 'pressbirdPointer') !== undefined)
    return 0;

  const getter = (proto, key) => Object.getOwnPropertyDescriptor(proto, key).get;
  const apply = Reflect.apply;
  const fromPoint = Document.prototype.elementFromPoint;
  const shadowFromPoint = ShadowRoot.prototype.elementFromPoint;
  const {getClientRects, getBoundingClientRect, scrollIntoView} = Element.prototype;
  const rect = DOMRectReadOnly.prototype;
  const [rectLeft, rectTop, rectRight, rectBottom] =
      ['left', 'top', 'right', 'bottom'].map((key) => getter(rect, key));
  const rectsLength = getter(DOMRectList.prototype, 'length');
  const rectsItem = DOMRectList.prototype.item;
  const [clientLeftOf, clientTopOf, clientWidthOf, clientHeightOf] =
      ['clientLeft', 'clientTop', 'clientWidth', 'clientHeight'].map(
          (key) => getter(Element.prototype, key));
  const parentOf = getter(Node.prototype, 'parentNode');
  const hostOf = getter(ShadowRoot.prototype, 'host');
  const shadowRootOf = getter(Element.prototype, 'shadowRoot');
  const ownerDocumentOf = getter(Node.prototype, 'ownerDocument');
  const documentElementOf = getter(Document.prototype, 'documentElement');
  const scrollingElementOf = getter(Document.prototype, 'scrollingElement');
  const visibilityOf = getter(Document.prototype, 'visibilityState');
  const activeElementOf = getter(Document.prototype, 'activeElement');
  const contentEditableOf = getter(HTMLElement.prototype, 'isContentEditable');
  const querySelectorAll = Element.prototype.querySelectorAll;
  const listLength = getter(NodeList.prototype, 'length');
  const listItem = NodeList.prototype.item;
  const [clientXOf, clientYOf, buttonOf] =
      ['clientX', 'clientY', 'button'].map((key) => getter(MouseEvent.prototype, key));
  const {composedPath, preventDefault, stopImmediatePropagation} = Event.prototype;
  const defaultPrevented = getter(Event.prototype, 'defaultPrevented');
  const {addEventListener, removeEventListener} = EventTarget.prototype;
  const styleIn = getComputedStyle;
  const {floor, ceil, abs} = Math;

  const isElement = (node) => node instanceof Element;
  const isShadowRoot = (node) => node instanceof ShadowRoot;
  // The node's parent, a shadow root's host standing in for the root.
  const up = (node) => {
    const parent = apply(parentOf, node, []);
    return parent !== null && isShadowRoot(parent) ? apply(hostOf, parent, []) : parent;
  };
  const within = (el, node) => {
    for (let at = node, depth = 0; at !== null && depth < 4096; at = up(at), ++depth) {
      if (at === el)
        return true;
    }
    return false;
  };
  // What the browser hits at a point of the document's viewport, inside
  // open shadow roots too.
  const hitAt = (doc, x, y) => {
    let hit = apply(fromPoint, doc, [x, y]);
    for (let depth = 0; hit !== null && depth < 64; ++depth) {
      const root = apply(shadowRootOf, hit, []);
      const inner = root === null ? null : apply(shadowFromPoint, root, [x, y]);
      if (inner === null || inner === hit)
        break;
      hit = inner;
    }
    return hit;
  };

  const boxOf = (r) => [rectLeft, rectTop, rectRight, rectBottom].map((get) => apply(get, r, []));
  const meet = (a, b) => [Math.max(a[0], b[0]), Math.max(a[1], b[1]), Math.min(a[2], b[2]),
                          Math.min(a[3], b[3])];
  const hasArea = (box) => box[2] - box[0] >= 1 && box[3] - box[1] >= 1;
  // The element's boxes, or, where none has an area (a zero-size element
  // around what shows), those of the first elements it holds.
  const boxesOf = (el) => {
    const from = (node) => {
      const list = apply(getClientRects, node, []);
      const boxes = [];
      for (let i = 0, n = Math.min(apply(rectsLength, list, []), 64); i < n; ++i)
        boxes.push(boxOf(apply(rectsItem, list, [i])));
      return boxes.filter(hasArea);
    };
    let boxes = from(el);
    if (boxes.length === 0) {
      const inside = apply(querySelectorAll, el, ['*']);
      for (let i = 0, n = Math.min(apply(listLength, inside, []), 64); i < n; ++i)
        boxes = boxes.concat(from(apply(listItem, inside, [i])));
    }
    return boxes;
  };
  // Where the document shows: its viewport without scroll bars.
  const viewportOf = (doc) => {
    const page = apply(scrollingElementOf, doc, []) ?? apply(documentElementOf, doc, []);
    return page === null ? [0, 0, 0, 0]
                         : [0, 0, apply(clientWidthOf, page, []), apply(clientHeightOf, page, [])];
  };
  // The padding box of each element around el that clips what it holds.
  const clipsOf = (el) => {
    const clips = [];
    for (let node = up(el), depth = 0; node !== null && depth < 256; node = up(node), ++depth) {
      if (!isElement(node))
        continue;
      const style = apply(styleIn, window, [node]);
      if (style.overflowX === 'visible' && style.overflowY === 'visible')
        continue;
      const [left, top] = boxOf(apply(getBoundingClientRect, node, []));
      const x = left + apply(clientLeftOf, node, []);
      const y = top + apply(clientTopOf, node, []);
      clips.push([x, y, x + apply(clientWidthOf, node, []), y + apply(clientHeightOf, node, [])]);
    }
    return clips;
  };
  // Whole-pixel points inside a box, its middle first.
  const pointsIn = (box) => {
    const points = [];
    for (const [fx, fy] of [[0.5, 0.5], [0.25, 0.5], [0.75, 0.5], [0.5, 0.25], [0.5, 0.75]]) {
      const x = floor(box[0] + (box[2] - box[0]) * fx);
      const y = floor(box[1] + (box[3] - box[1]) * fy);
      if (x >= ceil(box[0]) && x < box[2] && y >= ceil(box[1]) && y < box[3])
        points.push([x, y]);
    }
    return points;
  };

  // The point in the top-level document's viewport that shows this
  // document's point, each frame around it hit there in its parent; a frame
  // of another site cannot be followed (4: covered, 7: out of reach).
  const toTop = (x, y) => {
    let win = window;
    let [tx, ty] = [x, y];
    for (let depth = 0; depth < 32; ++depth) {
      if (win === win.top)
        return [tx, ty];
      let owner = null;
      try {
        owner = win.frameElement;
      } catch (otherSite) {
        owner = null;
      }
      if (owner === null)
        return 7;
      const style = apply(styleIn, window, [owner]);
      const [left, top] = boxOf(apply(getBoundingClientRect, owner, []));
      tx += left + apply(clientLeftOf, owner, []) + parseFloat(style.paddingLeft);
      ty += top + apply(clientTopOf, owner, []) + parseFloat(style.paddingTop);
      if (!within(owner, hitAt(apply(ownerDocumentOf, owner, []), tx, ty)))
        return 4;
      win = win.parent;
    }
    return 7;
  };

  // Where a person would press the element: [x, y] in this document's
  // viewport and [x, y] in the top-level one, or why nowhere: 4 covered, 5
  // out of view, 6 hidden, 7 out of reach.
  const find = (el) => {
    const boxes = boxesOf(el);
    if (boxes.length === 0)
      return 6;
    const view = viewportOf(document);
    const clips = clipsOf(el);
    const shown = boxes.map((box) => clips.reduce(meet, meet(box, view))).filter(hasArea);
    // A box an ancestor seems to clip may show all the same (a fixed child):
    // the hit test is the judge.
    const tried = shown.concat(boxes.map((box) => meet(box, view)).filter(hasArea));
    let why = shown.length === 0 ? 5 : 4;
    for (const box of tried) {
      for (const [x, y] of pointsIn(box)) {
        if (!within(el, hitAt(document, x, y)))
          continue;
        const top = toTop(x, y);
        if (typeof top !== 'number')
          return {at: [x, y], top};
        why = top;
      }
    }
    return why;
  };

  // Whether the user types in a field of this document, or of a frame
  // around it this world may see: a press must not take its focus.
  const typingIn = () => {
    const kinds = new Set(['button', 'submit', 'reset', 'image', 'checkbox', 'radio', 'range',
                           'color', 'file', 'hidden']);
    for (let win = window, depth = 0; depth < 32; ++depth) {
      let doc = null;
      try {
        doc = win.document;
      } catch (otherSite) {
        return false;
      }
      const active = apply(activeElementOf, doc, []);
      if (active instanceof HTMLTextAreaElement || active instanceof HTMLSelectElement ||
          (active instanceof HTMLInputElement && !kinds.has(String(active.type))) ||
          (active instanceof HTMLElement && apply(contentEditableOf, active, [])))
        return true;
      if (win === win.top)
        return false;
      win = win.parent;
    }
    return false;
  };

  // The press under way, from aim() to landed(); at most one in a world.
  let armed = null;
  const kArmedMs = 20000;
  const near = (event) => abs(apply(clientXOf, event, []) - armed.at[0]) <= 1 &&
                          abs(apply(clientYOf, event, []) - armed.at[1]) <= 1;
  const watch = (event) => {
    if (armed === null || !event.isTrusted || !near(event))
      return;
    const path = apply(composedPath, event, []);
    const onTarget = path.length > 0 && within(armed.el, path[0]);
    const type = event.type;
    if (type === 'mousemove' || type === 'pointermove') {
      armed.moved = onTarget;
      return;
    }
    if (apply(buttonOf, event, []) !== 0)
      return;
    if (!onTarget) {
      // The browser put the press elsewhere: nothing of the page's hears it.
      armed.missed = true;
      apply(preventDefault, event, []);
      apply(stopImmediatePropagation, event, []);
      return;
    }
    if (type === 'pointerdown' || type === 'mousedown')
      armed.down = true;
    if (type === 'mousedown' && armed.keepFocus)
      apply(preventDefault, event, []);
    if (type === 'click')
      armed.clicked = true;
  };
  // After the page's own listeners: whether they let the link's action be.
  const after = (event) => {
    if (armed !== null && event.isTrusted && event.type === 'click' && near(event))
      armed.prevented = apply(defaultPrevented, event, []);
  };
  const types = ['pointermove', 'mousemove', 'pointerdown', 'mousedown', 'pointerup', 'mouseup',
                 'click'];
  const disarm = () => {
    if (armed === null)
      return;
    clearTimeout(armed.timer);
    for (const type of types)
      apply(removeEventListener, window, [type, watch, true]);
    apply(removeEventListener, window, ['click', after, false]);
    armed = null;
  };

  // Finds the point; with `press`, arms the watch for the press to come,
  // and in a tab nobody sees (hidden, minimised) first scrolls an element out
  // of view to it, as a person would. Answers {at, top} or why not (find).
  const aim = (el, press, opens) => {
    disarm();
    let found = find(el);
    if (found === 5 && press && apply(visibilityOf, document, []) === 'hidden') {
      apply(scrollIntoView, el, [{block: 'center', inline: 'center', behavior: 'instant'}]);
      found = find(el);
    }
    if (typeof found === 'number' || !press)
      return found;
    armed = {el, at: found.at, opens, keepFocus: typingIn(), moved: null, down: false,
             clicked: false, missed: false, prevented: false,
             timer: setTimeout(disarm, kArmedMs)};
    for (const type of types)
      apply(addEventListener, window, [type, watch, true]);
    apply(addEventListener, window, ['click', after, false]);
    return {at: found.at, top: found.top};
  };
  // After the move: 1 when the pointer arrived on the element and it is
  // still what the browser hits there; 4 when something else is (an overlay
  // that shows on hover); 7 when the move never arrived here.
  const onTarget = () => {
    if (armed === null)
      return 0;
    const holds = armed.moved === true && within(armed.el, hitAt(document, ...armed.at));
    const answer = holds ? 1 : armed.moved === null ? 7 : 4;
    if (answer !== 1)
      disarm();
    return answer;
  };
  // After the press: 1 pressed, 2 pressed and the link's own action opens a
  // tab, 4 the browser's press went to another element and was stopped, 0
  // nothing of it arrived.
  const landed = () => {
    if (armed === null)
      return 0;
    const {missed, down, clicked, prevented, opens} = armed;
    disarm();
    if (missed)
      return 4;
    if (clicked)
      return !prevented && opens ? 2 : 1;
    return down ? 1 : 0;
  };

  Object.defineProperty(globalThis, 'pressbirdPointer', {
    value: Object.freeze({aim, onTarget, landed}),
  });
  return 0;
})();
