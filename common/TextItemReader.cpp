#include "TextItemReader.h"

#include "FileAccess.h"
#include "KestavonError.h"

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
    aheadEnd_ = n > 0 ? n : 0;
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
    lastTaken_ = static_cast<char>(c);
    return c;
}

void TextItemReader::append(QByteArray& item, int c) {
    if (item.size() >= maxItemLength) {
        throw KestavonError(
            QStringLiteral("Die Datei \"%1\" enthält in Zeile %2 einen Eintrag von mehr als %3 "
                           "Zeichen; das ist keine Datei, die das Programm lesen kann.")
                .arg(name_, QString::number(itemLine_), QString::number(maxItemLength)));
    }
    item.append(static_cast<char>(c));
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
    if (peek() == quote) {
        take();
        for (int c = take(); c >= 0 && c != quote; c = take()) {
            append(item, c);
        }
        // Whatever stands between the closing quote and the delimiter is not part of it.
        while (peek() >= 0 && peek() != comma && peek() != cr && peek() != lf) {
            take();
        }
    } else {
        while (peek() >= 0 && peek() != comma && peek() != cr && peek() != lf) {
            append(item, take());
        }
    }
    // The delimiter: a comma, or a line end (CR LF; a lone CR or LF counts as one too).
    const int delimiter = take();
    if (delimiter == cr && peek() == lf) {
        take();
    }
    return QString::fromLatin1(item);
}

} // namespace kestavon
