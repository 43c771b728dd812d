#include "Settings.h"

#include "StoredText.h"

#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <array>

namespace kestavon {

namespace {

enum class Kind {
    Text,     // a text field, stored as its text
    CheckBox, // a check box, stored as "0" or "1"
    Option,   // one update baud-rate option, stored as the word for true or false
    Kept,     // a text no field shows: read like a text field, never written
};

struct Row {
    const char* section;
    const char* key;
    Kind kind;
    const char* defaultText; // handed to the store's reader, then converted like a stored
                             // text; none: firstRunFolder()
    QString Settings::*text = nullptr;
    int Settings::*check = nullptr;
    int option = -1;
};

// Every persistent value, in the order in which they are read and written.
const std::array<Row, 14> rows{{
    {"SERIALCOMM", "PORT", Kind::Text, "1", &Settings::port},
    {"SERIALCOMM", "TIMEOUT", Kind::Text, "3", &Settings::timeout},
    {"SERIALCOMM", "ZEKONO", Kind::Text, "1", &Settings::zekoNo},
    {"SERIALCOMM", "PARITYNONE", Kind::CheckBox, "0", nullptr, &Settings::parityNone},
    {"FIRMWARE", "Baudrate0", Kind::Option, "True", nullptr, nullptr, 0},
    {"FIRMWARE", "Baudrate1", Kind::Option, "False", nullptr, nullptr, 1},
    {"FIRMWARE", "Baudrate2", Kind::Option, "False", nullptr, nullptr, 2},
    {"FIRMWARE", "Baudrate3", Kind::Option, "False", nullptr, nullptr, 3},
    {"FIRMWARE", "Filename", Kind::Text, nullptr, &Settings::firmwareFile},
    {"FIRMWARE", "UpdateperRemote", Kind::CheckBox, "0", nullptr, &Settings::updatePerRemote},
    {"FILESYSTEM", "Filename", Kind::Text, nullptr, &Settings::fileSystemFile},
    {"MAKROS", "Filename", Kind::Text, nullptr, &Settings::makroFile},
    {"DVILVDS", "Pathname", Kind::Text, nullptr, &Settings::ddcPath},
    {"BOOTSTRAP", "SecondaryLoader", Kind::Kept, "", &Settings::secondaryLoader},
}};

QString defaultOf(const Row& row) {
    return row.defaultText != nullptr ? QString::fromLatin1(row.defaultText) : firstRunFolder();
}

QString storeKey(const Row& row) {
    return QLatin1String(row.section) + QLatin1Char('/') + QLatin1String(row.key);
}

// The stored text of a row, or its default when nothing is stored under its key.
QString readText(QSettings& store, const Row& row) {
    return storedText(store, storeKey(row), defaultOf(row));
}

// Puts one row's text into `s`; a text that does not convert puts the row's default.
void applyRow(Settings& s, const Row& row, const QString& text) {
    const QString fallback = defaultOf(row);
    switch (row.kind) {
    case Kind::Text:
    case Kind::Kept:
        s.*row.text = text;
        break;
    case Kind::CheckBox:
        s.*row.check = parseCheckState(text).value_or(parseCheckState(fallback).value_or(0));
        break;
    case Kind::Option:
        // The options are set in the order 0 to 3: a true flag selects its option and clears
        // the others, a false flag clears its own option only. So the last true flag wins,
        // and all false leaves none selected.
        if (parseStoredFlag(text).value_or(parseStoredFlag(fallback).value_or(false))) {
            s.baudrate = row.option;
        } else if (s.baudrate == row.option) {
            s.baudrate = -1;
        }
        break;
    }
}

} // namespace

QString firstRunFolder() {
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\");
#else
    const QString home = QDir::homePath();
    return home.endsWith(u'/') ? home : home + u'/';
#endif
}

std::optional<bool> parseStoredFlag(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        return false;
    }
    // Digits 0 to 9 only: \d takes the digits of every script, and toDouble reads none but these.
    static const QRegularExpression decimal(QStringLiteral(R"(^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)$)"));
    if (!decimal.match(t).hasMatch()) {
        return std::nullopt;
    }
    // Not 0 exactly when a digit is not: a number of many digits would overflow a double,
    // one with many zeros after the point underflow it to 0.
    static const QRegularExpression nonZeroDigit(QStringLiteral("[1-9]"));
    return t.contains(nonZeroDigit);
}

std::optional<int> parseCheckState(const QString& text) {
    // The number reader stops at a NUL ("1\0x" would read as 1): the whole text must be one.
    static const QRegularExpression whole(QStringLiteral(R"(^[+-]?[0-9]+$)"));
    const QString t = text.trimmed();
    if (!whole.match(t).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const int state = t.toInt(&ok, 10);
    if (!ok || (state != 0 && state != 1)) {
        return std::nullopt;
    }
    return state;
}

Settings Settings::defaults() {
    Settings s;
    s.baudrate = -1;
    for (const Row& row : rows) {
        applyRow(s, row, defaultOf(row));
    }
    return s;
}

Settings Settings::load(QSettings& store) {
    Settings s;
    s.baudrate = -1;
    for (const Row& row : rows) {
        applyRow(s, row, readText(store, row));
    }
    return s;
}

void Settings::save(QSettings& store) const {
    for (const Row& row : rows) {
        switch (row.kind) {
        case Kind::Text:
            store.setValue(storeKey(row), storableText(this->*row.text));
            break;
        case Kind::CheckBox:
            store.setValue(storeKey(row), QString::number(this->*row.check));
            break;
        case Kind::Option:
            store.setValue(storeKey(row), baudrate == row.option ? storedTrue : storedFalse);
            break;
        case Kind::Kept:
            break; // the store's own text stays, whatever the user wrote meanwhile
        }
    }
}

void Settings::saveSecondaryLoader(QSettings& store, const QString& imageFile) {
    for (const Row& row : rows) {
        if (row.text == &Settings::secondaryLoader) {
            store.setValue(storeKey(row), storableText(imageFile));
        }
    }
}

} // namespace kestavon
