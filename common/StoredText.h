// Texts from the settings file.
#pragma once

#include <QString>
#include <QVariant>

class QSettings;

namespace kestavon {

// The text stored under `key`, or `fallback` when nothing is. A file edited by hand may hold
// an unquoted comma ("Pfad=/daten/a,b"), which QSettings reads as a list of texts: the list
// is joined again, so the value is not lost to an empty text.
// A value stored as bytes (storableText()) is a file name that is no UTF-8.
QString storedText(const QSettings& store, const QString& key, const QString& fallback = {});

// The value under which `text` is stored: the text itself, or, for a file name that is no
// UTF-8 ("b\xE4r.ksf", FileName.h), its bytes, which the settings file keeps exactly
// ("@ByteArray(/daten/b\xe4r.ksf)"); as text the file would hold U+FFFD in their place.
QVariant storableText(const QString& text);

} // namespace kestavon
