#include "webpageaddress.h"

namespace pressbird {

namespace {

// The scheme of an address, up to its colon, or nothing when it has none.
QStringView schemeOf(QStringView address) {
    address = address.trimmed();
    const qsizetype colon = address.indexOf(u':');
    if (colon <= 0)
        return {};
    return address.first(colon);
}

bool startsWithBlankDocument(QStringView address, QStringView document) {
    // "about:blank", "about:blank#top", "about:srcdoc?x": never "about:blankness".
    if (!address.startsWith(document, Qt::CaseInsensitive))
        return false;
    const QStringView rest = address.sliced(document.size());
    return rest.isEmpty() || rest.front() == u'#' || rest.front() == u'?';
}

} // namespace

bool isWebPageAddress(QStringView address) {
    const QStringView scheme = schemeOf(address);
    return scheme.compare(u"http", Qt::CaseInsensitive) == 0 ||
           scheme.compare(u"https", Qt::CaseInsensitive) == 0 ||
           scheme.compare(u"file", Qt::CaseInsensitive) == 0;
}

bool isWebFrameAddress(QStringView address) {
    const QStringView trimmed = address.trimmed();
    return isWebPageAddress(trimmed) || startsWithBlankDocument(trimmed, u"about:blank") ||
           startsWithBlankDocument(trimmed, u"about:srcdoc");
}

} // namespace pressbird
