/*
 * Turns a settings entry into one text.
 */
#include "StoredText.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>

namespace kestavon {

QString storedText(const QSettings& store, const QString& key, const QString& fallback) {
    const QVariant value = store.value(key);
    // A key stored with an empty text is valid, so it does not get the fallback.
    if (!value.isValid()) {
        return fallback;
    }
    if (value.metaType().id() == QMetaType::QStringList) {
        return value.toStringList().join(QLatin1Char(','));
    }
    return value.toString();
}

} // namespace kestavon
