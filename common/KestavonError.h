// The one failure type of the operations: it carries a German description that names the
// thing concerned (file path, COM port, field) and is shown to the user as it stands. A byte
// of a file name that is no UTF-8 stands in it as "\xE4".
#pragma once

#include "FileName.h"

#include <QString>
#include <stdexcept>

namespace kestavon {

class KestavonError : public std::runtime_error {
public:
    explicit KestavonError(const QString& description)
        : std::runtime_error(readableText(description).toStdString()),
          text(readableText(description)) {}

    const QString& description() const { return text; }

private:
    QString text;
};

} // namespace kestavon
