#include "StoredText.h"

#include "FileName.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>

namespace kestavon {

QString storedText(const QSettings& store, const QString& key, const QString& fallback) {
    const QVariant value = store.value(key);
    if (!value.isValid()) {
        return fallback;
    }
    if (value.metaType().id() == QMetaType::QStringList) {
        return value.toStringList().join(QLatin1Char(','));
    }
    if (value.metaType().id() == QMetaType::QByteArray) {
        return fileNameFromBytes(value.toByteArray());
    }
    return value.toString();
}

QVariant storableText(const QString& text) {
    if (isPlainFileName(text)) {
        return text;
    }
    return fileNameBytes(text);
}

} // namespace kestavon
