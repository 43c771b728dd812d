// Reads the program's text files (firmware, macro script, file-system file) item by item:
// an item ends at a line end or at a comma, blanks at its start are skipped, an empty line
// is an empty item, and an item that begins with a double quote runs to the next double
// quote. A line without commas is therefore one item. Blanks at an item's end stay in it.
//
// Files are in the system's single-byte code page (read as Latin-1). No item is held
// longer than maxItemLength characters: a longer one (a file without line ends, a binary
// file) ends the reading with a failure at once, in bounded memory and time.
#pragma once

#include <QFile>
#include <QIODevice>
#include <QString>
#include <memory>

namespace kestavon {

class TextItemReader {
public:
    // No format of the program has items anywhere near this long.
    static constexpr qint64 maxItemLength = 4096;

    // Reads from an open device, from its current position; the device must outlive the
    // reader and is the reader's meanwhile (it reads ahead in blocks). `name` names it in
    // messages.
    explicit TextItemReader(QIODevice& device, const QString& name = {});
    // The same on an open file that becomes the reader's: it is closed when the reader goes.
    TextItemReader(std::unique_ptr<QFile> file, const QString& name);

    // Opens the regular file `path` for reading; throws KestavonError naming the file when
    // it cannot be opened (see openFileForReading). The file is closed when the reader goes.
    static std::unique_ptr<TextItemReader> open(const QString& path);

    // True as soon as the last item has been read (at once for an empty file).
    bool atEnd();

    // The next item, without its delimiter; the empty text at the end. Throws KestavonError
    // naming the file and line for an item longer than maxItemLength, and naming the file
    // when the device fails to read (atEnd() reads ahead and may throw so too).
    QString next();

    // Characters taken from the device so far, line ends counted as they stand in the file.
    qint64 position() const { return position_; }
    // The text line (from 1) on which the item last returned by next() began.
    qint64 lineNumber() const { return itemLine_; }
    // The character of that line (from 1) at which the item began, after the blanks before it.
    qint64 columnNumber() const { return itemColumn_; }

private:
    // The next character without taking it; -1 at the end.
    int peek();
    int take();
    // Reads the next block of the device into ahead_; false at its end.
    bool fill();

    // Adds `count` characters to the item, refusing one that grows too long.
    void append(QByteArray& item, const char* chars, qint64 count);
    // Takes an item that does not begin with a quote, up to its delimiter.
    void takePlainItem(QByteArray& item);

    std::unique_ptr<QFile> ownedFile_;
    QIODevice& device_;
    QString name_;
    static constexpr qint64 readAhead = 4096;
    QByteArray ahead_; // read from the device, not yet taken from aheadNext_ to aheadEnd_
    qint64 aheadNext_ = 0;
    qint64 aheadEnd_ = 0;
    qint64 position_ = 0;
    qint64 line_ = 1;       // line of the next character
    qint64 itemLine_ = 0;   // line of the last item
    qint64 column_ = 1;     // column of the next character in its line
    qint64 itemColumn_ = 0; // column of the last item
    char lastTaken_ = 0;
};

} // namespace kestavon
