#include "TextItemReader.h"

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

TextItemReader::TextItemReader(QIODevice& device) : device_(device) {}

TextItemReader::TextItemReader(std::unique_ptr<QFile> file)
    : ownedFile_(std::move(file)), device_(*ownedFile_) {}

std::unique_ptr<TextItemReader> TextItemReader::open(const QString& path) {
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        throw KestavonError(QStringLiteral("Die Datei \"%1\" lässt sich nicht öffnen: %2")
                                .arg(path, file->errorString()));
    }
    return std::unique_ptr<TextItemReader>(new TextItemReader(std::move(file)));
}

int TextItemReader::peek() {
    char c = 0;
    return device_.peek(&c, 1) == 1 ? static_cast<unsigned char>(c) : -1;
}

int TextItemReader::take() {
    char c = 0;
    return device_.getChar(&c) ? static_cast<unsigned char>(c) : -1;
}

bool TextItemReader::atEnd() {
    return peek() < 0;
}

QString TextItemReader::next() {
    QByteArray item;
    while (isBlank(peek())) {
        take();
    }
    if (peek() == quote) {
        take();
        for (int c = take(); c >= 0 && c != quote; c = take()) {
            item.append(static_cast<char>(c));
        }
        // Whatever stands between the closing quote and the delimiter is not part of it.
        while (peek() >= 0 && peek() != comma && peek() != cr && peek() != lf) {
            take();
        }
    } else {
        while (peek() >= 0 && peek() != comma && peek() != cr && peek() != lf) {
            item.append(static_cast<char>(take()));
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
