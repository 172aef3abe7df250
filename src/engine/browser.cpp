#include "browser.h"

namespace pressbird {

QString outcomeText(PressOutcome outcome) {
    switch (outcome) {
    case PressOutcome::OpenedTab:
        return QStringLiteral("opened a tab");
    case PressOutcome::OpenedDialog:
        return QStringLiteral("opened a dialog");
    case PressOutcome::Blocked:
        return QStringLiteral("blocked");
    case PressOutcome::Covered:
        return kNotPressed + u"covered";
    case PressOutcome::OutOfView:
        return kNotPressed + u"out of view";
    case PressOutcome::Hidden:
        return kNotPressed + u"hidden";
    case PressOutcome::OutOfReach:
        return kNotPressed + u"in another site's frame";
    case PressOutcome::Failed:
    case PressOutcome::Pressed:
    case PressOutcome::Changed:
        break;
    }
    return {};
}

} // namespace pressbird
