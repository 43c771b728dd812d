#include "SimCommands.h"

#include "BootstrapMode.h"
#include "CommandMode.h"
#include "DdcEchoMode.h"
#include "DviLvdsMode.h"
#include "RecordsFile.h"
#include "SimOptions.h"
#include "UpdateMode.h"

namespace kestavon::sim {

namespace {

using Arguments = std::vector<std::string>;

const WordReply unfit{WordReply::Kind::Unfit};
const WordReply settings{WordReply::Kind::Settings};
const WordReply events{WordReply::Kind::Events};

WordReply switchFault(BoardModel& board, const Arguments& a) {
    if (a.empty() || a.size() > 2 || (a.size() == 2 && a[1] != "on" && a[1] != "off")) {
        return unfit;
    }
    if (!board.setFault(a[0], a.size() == 1 || a[1] != "off")) {
        throw ArgumentError{faultError(a[0])};
    }
    return settings;
}

WordReply clearFaults(BoardModel& board, const Arguments& a) {
    if (a != Arguments{"off"}) {
        return unfit;
    }
    board.clearFaults();
    return settings;
}

WordReply setDevice(BoardModel& board, const Arguments& a) {
    if (a.size() != 1) {
        return unfit;
    }
    board.setZekoNo(static_cast<uint8_t>(parseNumber("device", a[0], 0, 255)));
    return settings;
}

WordReply startUpdateWord(BoardModel& board, const Arguments& a) {
    if (a.empty() || a.size() > 2 || (a.size() == 2 && a[1] != "ring")) {
        return unfit;
    }
    startMode(board, {ModeStart::Mode::Update, parseUpdateRate("update", a[0]),
                      a.size() == 2 ? UpdateAck::Ring : UpdateAck::Addressed});
    return events;
}

template <ModeStart::Mode mode> WordReply startModeWord(BoardModel& board, const Arguments& a) {
    if (!a.empty()) {
        return unfit;
    }
    startMode(board, {mode});
    return events;
}

WordReply recordsReply(const std::string& path, const RecordFileSystem& records) {
    return {WordReply::Kind::Text,
            "records " + path + " " + std::to_string(records.records().size())};
}

WordReply saveRecordsWord(BoardModel& board, const Arguments& a) {
    if (a.size() != 2 || a[0] != "save") {
        return unfit;
    }
    saveRecords(a[1], board.records().records());
    return recordsReply(a[1], board.records());
}

WordReply loadRecordsWord(BoardModel& board, const Arguments& a) {
    if (a.size() != 2 || a[0] != "load") {
        return unfit;
    }
    RecordFileSystem& records = board.records();
    records.setRecords(loadRecords(a[1], records.capacity()));
    return recordsReply(a[1], records);
}

using Mode = ModeStart::Mode;

const StdinWord words[] = {
    {"fault", "NAME [off]", "Fehler ein- oder ausschalten (reject-once ohne =N: alle aus)",
     switchFault},
    {"faults", "off", "alle Fehler aus", clearFaults},
    {"device", "NR", "Gerätenummer ändern", setDevice},
    {"update", "RATE [ring]", "auf ein Firmware-Update mit RATE Baud warten", startUpdateWord},
    {"ddc", "", "in den DDC-Echo- oder den DVI/LVDS-Modus wechseln", startModeWord<Mode::DdcEcho>},
    {"dvi", "", nullptr, startModeWord<Mode::DviLvds>},
    {"command", "", "zurück zu den Kommandorahmen", startModeWord<Mode::Command>},
    {"bootstrap", "", "Platine in den Bootstrap-Modus setzen (wie nach einem Reset)",
     startModeWord<Mode::Bootstrap>},
    {"records", "save DATEI", "Datensätze in DATEI schreiben", saveRecordsWord},
    {"records", "load DATEI", "Datensätze aus DATEI laden (ersetzt alle)", loadRecordsWord},
};

// The order in which the message on an unknown word names the words.
const char* const wordsNamed[] = {"fault",   "faults", "device", "update", "bootstrap",
                                  "records", "ddc",    "dvi",    "command"};

} // namespace

void startMode(BoardModel& board, const ModeStart& start) {
    switch (start.mode) {
    case Mode::Command:
        startCommandMode(board);
        break;
    case Mode::Update:
        startUpdate(board, start.baudRate, start.ack);
        break;
    case Mode::DdcEcho:
        startDdcEcho(board);
        break;
    case Mode::DviLvds:
        startDviLvds(board);
        break;
    case Mode::Bootstrap:
        startBootstrap(board);
        break;
    }
}

std::span<const StdinWord> stdinWords() {
    return words;
}

std::string knownWords() {
    std::string text;
    for (size_t i = 0; i < std::size(wordsNamed); ++i) {
        text += i == 0 ? "" : i + 1 == std::size(wordsNamed) ? " und " : ", ";
        text += wordsNamed[i];
    }
    return text;
}

} // namespace kestavon::sim
