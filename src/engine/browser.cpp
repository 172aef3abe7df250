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
        return kNotPressed.toString() + u"covered"_qs;
    case PressOutcome::OutOfView:
        return kNotPressed.toString() + u"out of view"_qs;
    case PressOutcome::Hidden:
        return kNotPressed.toString() + u"hidden"_qs;
    case PressOutcome::OutOfReach:
        return kNotPressed.toString() + u"the pointer cannot reach it"_qs;
    case PressOutcome::Failed:
    case PressOutcome::Pressed:
    case PressOutcome::Changed:
        break;
    }
    return {};
}

} // namespace pressbird
