#include "pagequestions.h"

#include "pagedocument.h"

#include <QJsonArray>

namespace pressbird {

PageCall pageTextCall(const QStringList &texts) {
    return {u"pageText"_qs, {{u"texts"_qs, QJsonArray::fromStringList(texts)}}};
}

std::optional<QList<bool>> parsePageText(const QJsonValue &answer, qsizetype asked) {
    const QJsonArray found = answer.toArray();
    if (!answer.isArray() || found.size() != asked)
        return std::nullopt;
    QList<bool> contains;
    for (const QJsonValue &each : found) {
        if (!each.isBool())
            return std::nullopt;
        contains.append(each.toBool());
    }
    return contains;
}

PageCall typedIntoCall() {
    return {u"typedInto"_qs, {}};
}

std::optional<TypedInto> parseTypedInto(const QJsonValue &answer) {
    const QJsonObject said = answer.toObject();
    const QJsonValue since = said.value(u"sinceLoadMs");
    if (!answer.isObject() || !since.isDouble() || since.toDouble() < 0)
        return std::nullopt;
    return TypedInto{qint64(since.toDouble()), said.value(u"typing").toBool(true),
                     said.value(u"typed").toBool(true), said.value(u"used").toBool(true)};
}

Async<std::optional<QList<bool>>> PageDocument::pageContains(const QStringList &texts) {
    return askPageText(texts);
}

Async<std::optional<TypedInto>> PageDocument::typedInto() {
    return askTypedInto();
}

Task<std::optional<QList<bool>>> PageDocument::askPageText(QStringList texts) {
    if (!alive())
        co_return std::nullopt;
    const std::optional<QJsonValue> answer = co_await call(pageTextCall(texts));
    co_return answer ? parsePageText(*answer, texts.size()) : std::nullopt;
}

Task<std::optional<TypedInto>> PageDocument::askTypedInto() {
    if (!alive())
        co_return std::nullopt;
    const std::optional<QJsonValue> answer = co_await call(typedIntoCall());
    co_return answer ? parseTypedInto(*answer) : std::nullopt;
}

} // namespace pressbird
