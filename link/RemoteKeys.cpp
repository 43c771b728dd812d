#include "RemoteKeys.h"

#include "KestavonError.h"

namespace kestavon {

namespace {
// Runs `exchange` inside an open/close of the main port. A failure closes the port before
// its description is shown, so the port is free while the message box is up.
template <typename Exchange> void withMainPort(CommLink& link, Exchange exchange) {
    try {
        link.SerialCommPort(true);
        exchange();
    } catch (const KestavonError& e) {
        link.SerialCommPort(false);
        link.panel().ShowErrMsg(e.description());
        return;
    }
    link.SerialCommPort(false);
}
} // namespace

void keyCommand(CommLink& link, uint16_t cmdItem) {
    withMainPort(link, [&] { link.SendTxDBuffer(link.zekoNoField(), cmdItem, 0); });
}

void aSerialComm_QueryZEKONo(CommLink& link) {
    withMainPort(link, [&] {
        Panel& panel = link.panel();
        panel.setFieldText(Field::SerialComm_ZEKONo, QStringLiteral("0"));
        if (link.SendTxDBuffer(0, cmdQueryZEKONo, queryZEKONoValue)) {
            panel.setFieldText(Field::SerialComm_ZEKONo, QString::number(link.RxDValue & 0xFF));
        }
    });
}

} // namespace kestavon
