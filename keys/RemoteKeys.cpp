#include "RemoteKeys.h"

#include "KestavonError.h"
#include "LinkFields.h"

namespace kestavon {

namespace {
// Runs `exchange` inside an open/close of the main port. A failure closes the port before
// its description is shown, so the port is free while the message box is up.
template <typename Exchange> Outcome withMainPort(CommLink& link, Exchange exchange) {
    return runOperation(link, [&](Outcome& outcome) {
        try {
            openCommandLink(link);
            exchange(outcome);
        } catch (const KestavonError& e) {
            link.closeMainPort();
            showMessage(link.panel(), outcome, e.description());
            return;
        }
        link.closeMainPort();
        outcome.reply = link.lastReply();
        if (link.RxDStatus != status::correct) {
            outcome.fail();
        }
    });
}
} // namespace

Outcome keyCommand(CommLink& link, uint16_t cmdItem) {
    return withMainPort(
        link, [&](Outcome&) { link.SendTxDBuffer(zekoNoField(link.panel()), cmdItem, 0); });
}

Outcome aSerialComm_QueryZEKONo(CommLink& link) {
    return withMainPort(link, [&](Outcome& outcome) {
        Panel& panel = link.panel();
        panel.setFieldText(Field::SerialComm_ZEKONo, QStringLiteral("0"));
        outcome.deviceNo = 0;
        if (link.SendTxDBuffer(0, cmdQueryZEKONo, queryZEKONoValue)) {
            outcome.deviceNo = link.RxDValue & 0xFF;
            panel.setFieldText(Field::SerialComm_ZEKONo, QString::number(*outcome.deviceNo));
        }
    });
}

} // namespace kestavon
