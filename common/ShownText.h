// Outside input as the program quotes it: the content of a file, the text of a setting field,
// a name from the settings, a folder listing or the command line. Every message and caption
// that shows such text passes it through here, so that a control character in it can neither
// hide nor cut what is printed (a NUL ends a C string on standard output) and a field holding
// megabytes does not fill a message box.
//
// Control characters (U+0000 to U+001F, U+007F to U+009F, the tab included) are shown as
// \x00 to \x9F, other invisible ones (format characters such as the right-to-left override,
// line and paragraph separators, a lone half of a surrogate pair) as \u202E, a byte of a file
// name that is no UTF-8 (FileName.h) as \xE4. Everything else
// stands as it is.
#pragma once

#include <QString>
#include <limits>

namespace kestavon {

// A control character: U+0000 to U+001F or U+007F to U+009F.
inline bool isControlCharacter(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

// How much of a quoted text a message shows: a line's worth.
constexpr qsizetype shownTextLength = 60;
// A file or folder name is shown whole up to this length: the user must find the file.
constexpr qsizetype shownNameLength = 200;
// No cut at all.
constexpr qsizetype wholeText = std::numeric_limits<qsizetype>::max();

// `text` with its control characters shown, cut after at most `maxLength` characters of what
// is shown (an escape or a character outside the BMP is never split) and then "…".
QString shownText(const QString& text, qsizetype maxLength = shownTextLength);

// A file or folder name with its control characters shown; one longer than shownNameLength
// keeps its start and its end, the file's own name, around "…".
QString shownName(const QString& path);

} // namespace kestavon
