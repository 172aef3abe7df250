#pragma once

#include <QString>

namespace pressbird {

// At most max characters: a longer text is cut, never inside a surrogate
// pair, and ends in "…" so a reader sees it was cut.
QString shortened(const QString &text, qsizetype max);

} // namespace pressbird
