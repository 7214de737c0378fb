/*
 * Keeps the screen-sharing prompt's answer in QSettings under the organization and application
 * name "Lumaquill". save writes all four keys, and load rebuilds a PortalChoice from them only
 * when a token is stored.
 */
#include "app/PortalChoicePreferences.h"

#include <QSettings>

namespace lumaquill {

namespace {

const QString kOrganization = QStringLiteral("Lumaquill");
const QString kApplication = QStringLiteral("Lumaquill");
const QString kTokenKey = QStringLiteral("lumaquill.portal.restoreToken");
const QString kSourceTypeKey = QStringLiteral("lumaquill.portal.sourceType");
const QString kWidthKey = QStringLiteral("lumaquill.portal.width");
const QString kHeightKey = QStringLiteral("lumaquill.portal.height");

}  // namespace

std::optional<wayland::PortalChoice> PortalChoicePreferences::load() {
    QSettings store(kOrganization, kApplication);
    const QString token = store.value(kTokenKey).toString();
    // A missing or empty token means there is no stored answer, whatever the other keys hold.
    if (token.isEmpty()) return std::nullopt;
    wayland::PortalChoice choice;
    choice.restoreToken = token.toStdString();
    // Keys that are missing read as 0 through toUInt and toInt.
    choice.sourceType = store.value(kSourceTypeKey).toUInt();
    choice.width = store.value(kWidthKey).toInt();
    choice.height = store.value(kHeightKey).toInt();
    return choice;
}

void PortalChoicePreferences::save(const wayland::PortalChoice& choice) {
    QSettings store(kOrganization, kApplication);
    store.setValue(kTokenKey, QString::fromStdString(choice.restoreToken));
    store.setValue(kSourceTypeKey, choice.sourceType);
    store.setValue(kWidthKey, choice.width);
    store.setValue(kHeightKey, choice.height);
    // Writes the values out now rather than leaving it to the store's destruction.
    store.sync();
}

}  // namespace lumaquill
