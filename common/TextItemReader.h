// Reads the program's text files (firmware, macro script, file-system file) item by item:
// an item ends at a line end or at a comma, blanks at its start are skipped, an empty line
// is an empty item, and an item that begins with a double quote runs to the next double
// quote. A line without commas is therefore one item. Blanks at an item's end stay in it.
//
// Files are in the system's single-byte code page (read as Latin-1).
#pragma once

#include <QFile>
#include <QIODevice>
#include <QString>
#include <memory>

namespace kestavon {

class TextItemReader {
public:
    // Reads from an open device, from its current position; the device must outlive the
    // reader.
    explicit TextItemReader(QIODevice& device);

    // Opens the file `path` for reading; throws KestavonError naming the file when it cannot
    // be opened. The file is closed when the reader goes.
    static std::unique_ptr<TextItemReader> open(const QString& path);

    // True as soon as the last item has been read (at once for an empty file).
    bool atEnd();

    // The next item, without its delimiter; the empty text at the end.
    QString next();

private:
    explicit TextItemReader(std::unique_ptr<QFile> file);

    // The next character without taking it; -1 at the end.
    int peek();
    int take();

    std::unique_ptr<QFile> ownedFile_;
    QIODevice& device_;
};

} // namespace kestavon
