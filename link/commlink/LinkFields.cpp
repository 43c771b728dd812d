/*
 * Turns the Panel's link fields into range-checked numbers and opens the main port from them, with
 * openCommandLink adding only the parity choice before openMainPort.
 */
#include "LinkFields.h"

#include "KestavonError.h"
#include "NumberText.h"

namespace kestavon {

namespace {

int32_t readField(const Panel& panel, Field field, FieldRange range) {
    return readWholeNumber(panel.fieldText(field), fieldLabel(field), range.min, range.max);
}

} // namespace

int16_t portField(const Panel& panel) {
    // The narrowing loses nothing, since portRange ends at 255.
    return static_cast<int16_t>(readField(panel, Field::SerialComm_Port, portRange));
}

int16_t zekoNoField(const Panel& panel) {
    return static_cast<int16_t>(readField(panel, Field::SerialComm_ZEKONo, zekoNoRange));
}

int32_t timeoutField(const Panel& panel) {
    return readField(panel, Field::SerialComm_Timeout, timeoutRange);
}

void openMainPort(CommLink& link, const QString& settings) {
    int16_t port = 0;
    try {
        port = portField(link.panel());
    } catch (const KestavonError&) {
        // CommLink::openMainPort has not run yet, so without this a port opened earlier would stay
        // open after a bad port text.
        link.closeMainPort();
        throw;
    }
    link.openMainPort(port, settings);
}

void openCommandLink(CommLink& link) {
    openMainPort(link,
                 commandLinkSettings(link.panel().checkState(CheckBox::SerialComm_ParityNone)));
}

} // namespace kestavon
