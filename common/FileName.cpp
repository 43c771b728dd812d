#include "FileName.h"

namespace kestavon {

namespace {

constexpr char16_t keptByteBase = 0xDC00;
constexpr char16_t firstKeptByte = keptByteBase + 0x80;
constexpr char16_t lastKeptByte = keptByteBase + 0xFF;

// A kept byte is a low surrogate with no high one before it: after one it is half of a
// character beyond U+FFFF (U+10080 is D800 DC80).
bool isKeptByteAt(QStringView text, qsizetype i) {
    const char16_t c = text[i].unicode();
    return c >= firstKeptByte && c <= lastKeptByte && (i == 0 || !text[i - 1].isHighSurrogate());
}

bool isContinuation(uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the UTF-8 sequence at `at` and its code point, or 0 where the bytes there are
// no UTF-8: a stray continuation byte, a sequence cut short, an overlong form, a surrogate or
// a code point beyond U+10FFFF.
int utf8Sequence(const QByteArray& bytes, qsizetype at, char32_t& codePoint) {
    const auto byte = [&](qsizetype i) { return static_cast<uint8_t>(bytes[at + i]); };
    const uint8_t lead = byte(0);
    int length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        minimum = 0x80;
        codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        minimum = 0x800;
        codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        minimum = 0x10000;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > bytes.size()) {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if (!isContinuation(byte(i))) {
            return 0;
        }
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

} // namespace

QString fileNameFromBytes(const QByteArray& bytes) {
    QString name;
    name.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        char32_t codePoint = 0;
        const int length = utf8Sequence(bytes, at, codePoint);
        if (length == 0) {
            name += QChar(static_cast<char16_t>(keptByteBase + static_cast<uint8_t>(bytes[at])));
            ++at;
            continue;
        }
        name += QString::fromUcs4(&codePoint, 1);
        at += length;
    }
    return name;
}

QByteArray fileNameBytes(const QString& name) {
    if (isPlainFileName(name)) {
        return name.toUtf8();
    }
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype plainFrom = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (isKeptByteAt(name, i)) {
            bytes += QStringView(name).mid(plainFrom, i - plainFrom).toUtf8();
            bytes += static_cast<char>(name[i].unicode() - keptByteBase);
            plainFrom = i + 1;
        }
    }
    bytes += QStringView(name).mid(plainFrom).toUtf8();
    return bytes;
}

bool isPlainFileName(const QString& name) {
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (isKeptByteAt(name, i)) {
            return false;
        }
    }
    return true;
}

QString readableText(const QString& text) {
    if (isPlainFileName(text)) {
        return text;
    }
    QString readable;
    readable.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isKeptByteAt(text, i)) {
            readable += QLatin1String("\\x") +
                        QString::number(text[i].unicode() - keptByteBase, 16).toUpper();
        } else {
            readable += text[i];
        }
    }
    return readable;
}

} // namespace kestavon
