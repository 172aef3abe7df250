#include "shortened.h"

namespace pressbird {

QString shortened(const QString &text, qsizetype max) {
    if (text.size() <= max)
        return text;
    if (max < 1)
        return {};
    qsizetype cut = max - 1;
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

} // namespace pressbird
