#pragma once

#include "browser.h"
#include "pagescript.h"

namespace pressbird {

// Two questions put to a page as a whole rather than to its elements, for
// a rule's conditions on the page and for its reloads.

// Whether the page's rendered text contains each text, letter case aside.
PageCall pageTextCall(const QStringList &texts);
// One boolean per text asked; nullopt for an answer of another shape.
std::optional<QList<bool>> parsePageText(const QJsonValue &answer, qsizetype asked);

// What a reload would take from the page's user, and how long ago it loaded.
PageCall typedIntoCall();
std::optional<TypedInto> parseTypedInto(const QJsonValue &answer);

} // namespace pressbird
