#include "TextItemReader.h"

#include "FileAccess.h"
#include "KestavonError.h"
#include "ShownText.h"

#include <algorithm>

namespace kestavon {

namespace {
constexpr char quote = '"';
constexpr char comma = ',';
constexpr char cr = '\r';
constexpr char lf = '\n';

bool isBlank(int c) {
    return c == ' ' || c == '\t';
}
} // namespace

TextItemReader::TextItemReader(QIODevice& device, const QString& name)
    : device_(device), name_(name) {}

TextItemReader::TextItemReader(std::unique_ptr<QFile> file, const QString& name)
    : ownedFile_(std::move(file)), device_(*ownedFile_), name_(name) {}

std::unique_ptr<TextItemReader> TextItemReader::open(const QString& path) {
    return std::unique_ptr<TextItemReader>(new TextItemReader(openFileForReading(path), path));
}

bool TextItemReader::fill() {
    if (ahead_.size() != readAhead) {
        ahead_.resize(readAhead);
    }
    const qint64 n = device_.read(ahead_.data(), readAhead);
    if (n < 0) {
        // A failing medium is no end of the file: what follows would be lost unnoticed.
        throwFileError(name_, FileUse::Read, device_.errorString());
    }
    aheadEnd_ = n;
    aheadNext_ = 0;
    return aheadEnd_ > 0;
}

int TextItemReader::peek() {
    if (aheadNext_ == aheadEnd_ && !fill()) {
        return -1;
    }
    return static_cast<unsigned char>(ahead_[aheadNext_]);
}

int TextItemReader::take() {
    const int c = peek();
    if (c < 0) {
        return -1;
    }
    ++aheadNext_;
    ++position_;
    // A line ends at CR LF, or at a lone CR or LF; the LF of a CR LF does not count again.
    if (c == lf ? lastTaken_ != cr : c == cr) {
        ++line_;
    }
    column_ = c == cr || c == lf ? 1 : column_ + 1;
    lastTaken_ = static_cast<char>(c);
    return c;
}

void TextItemReader::append(QByteArray& item, const char* chars, qint64 count) {
    if (item.size() + count > maxItemLength) {
        throw KestavonError(
            QStringLiteral("Die Datei \"%1\" enthält in Zeile %2 einen Eintrag von mehr als %3 "
                           "Zeichen; das ist keine Datei, die das Programm lesen kann.")
                .arg(shownName(name_), QString::number(itemLine_), QString::number(maxItemLength)));
    }
    item.append(chars, count);
}

void TextItemReader::takePlainItem(QByteArray& item) {
    // The usual item (a record of an Intel-HEX file) goes over in runs: whatever the block
    // holds up to the next delimiter at once. A run holds no line end.
    while (aheadNext_ < aheadEnd_ || fill()) {
        const char* begin = ahead_.constData() + aheadNext_;
        const char* end = ahead_.constData() + aheadEnd_;
        const char* stop =
            std::find_if(begin, end, [](char c) { return c == comma || c == cr || c == lf; });
        const qint64 count = stop - begin;
        if (count > 0) {
            append(item, begin, count);
            aheadNext_ += count;
            position_ += count;
            column_ += count;
            lastTaken_ = stop[-1];
        }
        if (stop != end) {
            return;
        }
    }
}

bool TextItemReader::atEnd() {
    return peek() < 0;
}

QString TextItemReader::next() {
    QByteArray item;
    while (isBlank(peek())) {
        take();
    }
    itemLine_ = line_;
    itemColumn_ = column_;
    if (peek() == quote) {
        take();
        for (int c = take(); c >= 0 && c != quote; c = take()) {
            const char ch = static_cast<char>(c);
            append(item, &ch, 1);
        }
        // Whatever stands between the closing quote and the delimiter is not part of it.
        while (peek() >= 0 && peek() != comma && peek() != cr && peek() != lf) {
            take();
        }
    } else {
        takePlainItem(item);
    }
    // The delimiter: a comma, or a line end (CR LF; a lone CR or LF counts as one too).
    const int delimiter = take();
    if (delimiter == cr && peek() == lf) {
        take();
    }
    return QString::fromLatin1(item);
}

} // namespace kestavon
