#pragma once

#include <QStringView>

namespace pressbird {

// The user's rules are written for web pages. A browser also shows pages of
// its own (settings, extensions, developer tools) and pages of extensions
// (wallets, password managers): a press there is one nobody asked for,
// whatever the rules say. Every backend decides on the address the browser
// reports, when it lists a page and again when it presses. The Connector
// extension keeps the same rule in src/extension/webpageaddress.js: a change
// here is made there too.

// A top-level page Pressbird may walk and press in: http:, https: or file:.
bool isWebPageAddress(QStringView address);

// A frame of a web page Pressbird may walk and press in: a web page, or the
// blank or srcdoc document such a page made itself. An extension's page
// embedded as a frame is not one.
bool isWebFrameAddress(QStringView address);

} // namespace pressbird
