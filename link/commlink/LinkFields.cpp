#include "LinkFields.h"

#include "KestavonError.h"
#include "NumberText.h"

#include <limits>

namespace kestavon {

int16_t portField(const Panel& panel) {
    return static_cast<int16_t>(readWholeNumber(panel.fieldText(Field::SerialComm_Port),
                                                fieldLabel(Field::SerialComm_Port), 1,
                                                std::numeric_limits<int16_t>::max()));
}

int16_t zekoNoField(const Panel& panel) {
    return readInt16(panel.fieldText(Field::SerialComm_ZEKONo),
                     fieldLabel(Field::SerialComm_ZEKONo));
}

int32_t timeoutField(const Panel& panel) {
    return readInt32(panel.fieldText(Field::SerialComm_Timeout),
                     fieldLabel(Field::SerialComm_Timeout));
}

void openMainPort(CommLink& link, const QString& settings) {
    int16_t port = 0;
    try {
        port = portField(link.panel());
    } catch (const KestavonError&) {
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
