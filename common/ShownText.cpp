#include "ShownText.h"

#include "FileName.h"

namespace kestavon {

namespace {

constexpr QChar ellipsis(0x2026);

// One character of the text: `units` UTF-16 code units from `begin` (two for a surrogate
// pair).
struct Piece {
    qsizetype begin;
    qsizetype units;
};

Piece pieceFrom(const QString& text, qsizetype i) {
    const bool pair =
        i + 1 < text.size() && text[i].isHighSurrogate() && text[i + 1].isLowSurrogate();
    return {i, pair ? 2 : 1};
}

Piece pieceBefore(const QString& text, qsizetype end) {
    const bool pair = end >= 2 && text[end - 1].isLowSurrogate() && text[end - 2].isHighSurrogate();
    return pair ? Piece{end - 2, 2} : Piece{end - 1, 1};
}

QString hexEscape(char32_t c, const char* prefix, int digits) {
    return QLatin1String(prefix) +
           QString::number(static_cast<uint>(c), 16).toUpper().rightJustified(digits, u'0');
}

// The character as it is shown.
QString shownPiece(const QString& text, Piece piece) {
    const char32_t c = piece.units == 2
                           ? QChar::surrogateToUcs4(text[piece.begin], text[piece.begin + 1])
                           : char32_t{text[piece.begin].unicode()};
    if (c <= 0xFFFF && isControlCharacter(QChar(static_cast<char16_t>(c)))) {
        return hexEscape(c, "\\x", 2);
    }
    if (piece.units == 1 && !isPlainFileName(text.mid(piece.begin, 1))) {
        return readableText(text.mid(piece.begin, 1)); // a byte of a name that is no UTF-8
    }
    switch (QChar::category(c)) {
    case QChar::Other_Format:
    case QChar::Other_Surrogate: // half a pair
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return c > 0xFFFF ? hexEscape(c, "\\U", 8) : hexEscape(c, "\\u", 4);
    default:
        return text.mid(piece.begin, piece.units);
    }
}

// Appends the shown characters of `text` from `from` on to `shown` while it stays within
// `maxLength`; returns where it stopped.
qsizetype appendShown(QString& shown, const QString& text, qsizetype from, qsizetype maxLength) {
    qsizetype i = from;
    while (i < text.size()) {
        const Piece piece = pieceFrom(text, i);
        const QString s = shownPiece(text, piece);
        if (s.size() > maxLength - shown.size()) {
            break;
        }
        shown += s;
        i += piece.units;
    }
    return i;
}

} // namespace

QString shownText(const QString& text, qsizetype maxLength) {
    QString shown;
    if (appendShown(shown, text, 0, maxLength) < text.size()) {
        shown += ellipsis;
    }
    return shown;
}

QString shownName(const QString& path) {
    QString head;
    qsizetype next = appendShown(head, path, 0, shownNameLength);
    if (next == path.size()) {
        return head;
    }
    // The end holds the file's own name, the start where its folders begin.
    constexpr qsizetype headLength = shownNameLength / 3;
    head.clear();
    next = appendShown(head, path, 0, headLength);
    QString tail;
    for (qsizetype end = path.size(); end > next;) {
        const Piece piece = pieceBefore(path, end);
        const QString s = shownPiece(path, piece);
        if (head.size() + 1 + tail.size() + s.size() > shownNameLength) {
            break;
        }
        tail.prepend(s);
        end = piece.begin;
    }
    return head + ellipsis + tail;
}

} // namespace kestavon
