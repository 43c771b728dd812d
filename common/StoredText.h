// Texts from the settings file.
#pragma once

#include <QString>

class QSettings;

namespace kestavon {

// The text stored under `key`, or `fallback` when nothing is. A file edited by hand may hold
// an unquoted comma ("Pfad=/daten/a,b"), which QSettings reads as a list of texts: the list
// is joined again, so the value is not lost to an empty text.
QString storedText(const QSettings& store, const QString& key, const QString& fallback = {});

} // namespace kestavon
