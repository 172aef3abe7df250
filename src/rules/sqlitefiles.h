#pragma once

#include <QString>

#include <optional>

namespace pressbird {

// Moves a damaged database and its journal files to PATH.corrupt-DATE-TIME
// (never over an earlier one; another word for why in place of "corrupt"),
// all or none; the new name, or nullopt.
std::optional<QString> moveAside(const QString &path, QStringView why = u"corrupt");

} // namespace pressbird
