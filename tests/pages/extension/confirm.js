'use strict';
// ?frame=ADDRESS: frames a web page inside this one, as a wallet frames its
// own site's confirmation.
const framed = new URLSearchParams(location.search).get('frame');
if (framed !== null) {
  const frame = document.createElement('iframe');
  frame.src = framed;
  document.body.append(frame);
}
