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

// Letter case of ASCII only (name is lower case): Unicode folding would take
// "http\u017f" for "https".
bool sameAscii(QStringView text, QStringView name) {
    if (text.size() != name.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const char16_t lower = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
        if (lower != name.at(i).unicode())
            return false;
    }
    return true;
}

bool startsWithBlankDocument(QStringView address, QStringView document) {
    // "about:blank", "about:blank#top", "about:srcdoc?x": never "about:blankness".
    if (address.size() < document.size() || !sameAscii(address.first(document.size()), document))
        return false;
    const QStringView rest = address.sliced(document.size());
    return rest.isEmpty() || rest.front() == u'#' || rest.front() == u'?';
}

} // namespace

bool isWebPageAddress(QStringView address) {
    const QStringView scheme = schemeOf(address);
    return sameAscii(scheme, u"http") || sameAscii(scheme, u"https") || sameAscii(scheme, u"file");
}

bool isWebFrameAddress(QStringView address) {
    const QStringView trimmed = address.trimmed();
    return isWebPageAddress(trimmed) || startsWithBlankDocument(trimmed, u"about:blank") ||
           startsWithBlankDocument(trimmed, u"about:srcdoc");
}

} // namespace pressbird
