#include "IntelHexCheck.h"

#include "FileAccess.h"
#include "IntelHexRecord.h"
#include "KestavonError.h"
#include "ShownText.h"
#include "TextItemReader.h"

#include <memory>
#include <optional>

namespace kestavon {

namespace {

using hexrecord::headerBytes;

struct Record {
    int type = 0;
};

// Ctrl+Z, with which DOS ended a text file.
constexpr char16_t endOfFileMark = 0x1A;

bool isEndOfFileMark(const QString& item) {
    const QString mark = item.trimmed();
    return !mark.isEmpty() && mark.count(QChar(endOfFileMark)) == mark.size();
}

// The fault of one item, or the record it holds.
std::optional<QString> recordFault(const QString& rawItem, Record& record, EndRecord end) {
    const QString item = withoutTrailingBlanks(rawItem);
    if (!item.startsWith(u':')) {
        return QStringLiteral("sie beginnt nicht mit \":\"");
    }
    if (item.size() > maxRecordChars) {
        return QStringLiteral("sie ist mit %1 Zeichen zu lang (höchstens %2)")
            .arg(QString::number(item.size()), QString::number(maxRecordChars));
    }
    // The bytes are summed as they are read: a record is checked without being stored.
    qsizetype count = 0;
    int length = 0;
    unsigned sum = 0;
    for (qsizetype i = 1; i < item.size(); i += 2) {
        const int high = hexDigit(item[i]);
        const int low = i + 1 < item.size() ? hexDigit(item[i + 1]) : 0;
        if (high < 0 || low < 0) {
            return QStringLiteral("\"%1\" ist keine Hexadezimalziffer")
                .arg(shownText(QString(item[high < 0 ? i : i + 1])));
        }
        if (i + 1 >= item.size()) {
            return QStringLiteral("die Zahl der Hexadezimalziffern ist ungerade");
        }
        const int byte = high * 16 + low;
        if (count == 0) {
            length = byte;
        } else if (count == 3) {
            record.type = byte;
        }
        sum += static_cast<unsigned>(byte);
        ++count;
    }
    if (count < headerBytes + 1) {
        return QStringLiteral("sie ist zu kurz für einen Datensatz");
    }
    if (count != headerBytes + length + 1) {
        return QStringLiteral("die Längenangabe %1 passt nicht zu den %2 Datenbytes der Zeile")
            .arg(QString::number(length), QString::number(count - headerBytes - 1));
    }
    if (record.type > hexrecord::lastFileType) {
        return QStringLiteral("die Satzart %1 gibt es nicht")
            .arg(QString::number(record.type, 16).rightJustified(2, u'0').toUpper());
    }
    if ((sum & 0xFF) != 0) {
        return QStringLiteral("die Prüfsumme stimmt nicht");
    }
    if (record.type == hexrecord::typeEnd && end == EndRecord::AnyCase) {
        if (item.compare(endRecord, Qt::CaseInsensitive) != 0) {
            return QStringLiteral("der Endsatz muss \"%1\" lauten").arg(endRecord);
        }
    } else if (record.type == hexrecord::typeEnd && rawItem != endRecord) {
        const QString fault = QStringLiteral("der Endsatz muss genau \"%1\" lauten").arg(endRecord);
        if (item != endRecord) {
            return fault;
        }
        return fault + (rawItem.endsWith(u'\t')
                            ? QStringLiteral("; diese Zeile endet mit einem Tabulator")
                            : QStringLiteral("; diese Zeile endet mit einem Leerzeichen"));
    }
    return std::nullopt;
}

[[noreturn]] void refuse(const QString& path, const QString& fault) {
    throw KestavonError(
        QStringLiteral("Die Datei \"%1\" ist keine gültige Intel-HEX-Datei: %2. Es wurde nichts "
                       "gesendet.")
            .arg(shownName(path), fault));
}

} // namespace

QString withoutTrailingBlanks(QString item) {
    while (item.endsWith(u' ') || item.endsWith(u'\t')) {
        item.chop(1);
    }
    return item;
}

bool isBlankItem(const QString& item) {
    return item.trimmed().isEmpty() || isEndOfFileMark(item);
}

std::unique_ptr<QFile> openIntelHexFile(const QString& path, EndRecord end, qint64* lines) {
    return openCheckedFile(path, [&](QIODevice& file) {
        const qint64 read = checkIntelHexFile(file, path, end);
        if (lines != nullptr) {
            *lines = read;
        }
    });
}

qint64 checkIntelHexFile(QIODevice& device, const QString& path, EndRecord end) {
    const auto file = std::make_unique<TextItemReader>(device, path);
    bool dataSeen = false;
    bool endSeen = false;
    while (!file->atEnd()) {
        const QString item = file->next();
        if (item.trimmed().isEmpty() || (endSeen && isEndOfFileMark(item))) {
            continue;
        }
        Record record;
        if (const auto fault = recordFault(item, record, end)) {
            refuse(path,
                   QStringLiteral("Zeile %1: %2").arg(QString::number(file->lineNumber()), *fault));
        }
        if (record.type == hexrecord::typeEnd && !endSeen) {
            if (!dataSeen) {
                refuse(path, QStringLiteral("Zeile %1: vor dem Endsatz steht kein Datensatz")
                                 .arg(QString::number(file->lineNumber())));
            }
            endSeen = true;
        }
        dataSeen = dataSeen || record.type == hexrecord::typeData;
    }
    if (!endSeen) {
        refuse(path, dataSeen || file->position() > 0
                         ? QStringLiteral("der Endsatz \"%1\" fehlt").arg(endRecord)
                         : QStringLiteral("sie ist leer"));
    }
    return file->lineNumber();
}

} // namespace kestavon
