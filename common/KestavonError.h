// The one failure type of the operations: it carries a German description that names the
// thing concerned (file path, COM port, field) and is shown to the user as it stands.
#pragma once

#include <QString>
#include <stdexcept>

namespace kestavon {

class KestavonError : public std::runtime_error {
public:
    explicit KestavonError(const QString& description)
        : std::runtime_error(description.toStdString()), text(description) {}

    const QString& description() const { return text; }

private:
    QString text;
};

} // namespace kestavon
