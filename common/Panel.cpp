/*
 * Gives each setting field its German label and fetches file names from the panel, using that
 * label in the error when a field is blank.
 */
#include "Panel.h"

#include "KestavonError.h"

namespace kestavon {

QString fieldLabel(Field field) {
    switch (field) {
    case Field::SerialComm_Port:
        return QStringLiteral("COM-Port");
    case Field::SerialComm_Timeout:
        return QStringLiteral("Timout (sec)");
    case Field::SerialComm_ZEKONo:
        return QStringLiteral("ZEKO Nr");
    case Field::Firmware_Update_FileName:
        return QStringLiteral("Firmware Datei");
    case Field::FileSystem_Filename:
        return QStringLiteral("Filesystem Datei");
    case Field::Makro_Filename:
        return QStringLiteral("Makro Datei");
    case Field::DDCFiles_Pathname:
        return QStringLiteral("DDC Pfad");
    }
    // Reached only by a value that is no enumerator, since the switch covers all seven.
    return {};
}

QString fileNameIn(const Panel& panel, Field field) {
    QString path = panel.fieldText(field);
    if (path.trimmed().isEmpty()) {
        throw KestavonError(
            QStringLiteral("Im Feld \"%1\" steht kein Dateiname.").arg(fieldLabel(field)));
    }
    // Returned untrimmed: blanks around a name stay part of it.
    return path;
}

} // namespace kestavon
