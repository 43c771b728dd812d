/*
 * Keeps the panel's state in plain containers, so a test sets up fields and checks directly and
 * reads back what the code under test did. Setters overwrite the current value, and those for
 * terminal text, progress value and boot status also append to a history, so intermediate states
 * survive. Getters answer from the maps without adding entries.
 */
#include "RecordingPanel.h"

namespace kestavon::test {

RecordingPanel::RecordingPanel() {
    // The window's state after a first start.
    fields = {{Field::SerialComm_Port, "1"},        {Field::SerialComm_Timeout, "3"},
              {Field::SerialComm_ZEKONo, "1"},      {Field::Firmware_Update_FileName, "C:\\"},
              {Field::FileSystem_Filename, "C:\\"}, {Field::Makro_Filename, "C:\\"},
              {Field::DDCFiles_Pathname, "C:\\"}};
    checks = {{CheckBox::SerialComm_ParityNone, 0}, {CheckBox::Firmware_UpdateperRemote, 0}};
}

QString RecordingPanel::fieldText(Field field) const {
    const auto it = fields.find(field);
    // A field with no entry reads as an empty string; using find() instead of operator[] keeps
    // this const.
    return it == fields.end() ? QString() : it->second;
}

void RecordingPanel::setFieldText(Field field, const QString& text) {
    fields[field] = text;
}

int RecordingPanel::checkState(CheckBox box) const {
    const auto it = checks.find(box);
    return it == checks.end() ? 0 : it->second;
}

void RecordingPanel::setTerm(const QString& text) {
    term = text;
    termHistory << text;
}

void RecordingPanel::setProgressRange(float min, float max) {
    progressMin = min;
    progressMax = max;
}

void RecordingPanel::setProgressValue(float value) {
    progressValue = value;
    progressHistory.push_back(value);
}

void RecordingPanel::ShowErrMsg(const QString& text) {
    messages << text;
}

void RecordingPanel::setBootStatus(int index, const QString& text, Rgb background) {
    // at() throws std::out_of_range for an index outside 0 to 3; a negative one becomes a huge
    // size_t and throws too.
    bootText.at(static_cast<size_t>(index)) = text;
    bootColour.at(static_cast<size_t>(index)) = background;
    bootPaints << QStringLiteral("%1:%2").arg(index).arg(text);
}

void RecordingPanel::repaintBootStatus(int index) {
    // Logs the stored text again, so setting field 2 to "OK" and then repainting it leaves "2:OK"
    // twice in bootPaints.
    bootPaints << QStringLiteral("%1:%2").arg(index).arg(bootText.at(static_cast<size_t>(index)));
}

} // namespace kestavon::test
