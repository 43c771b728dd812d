// The main window on a terminal: the setting fields are a Settings value (the store's,
// with the command line's options over them), progress goes to standard error as a bar
// (on a terminal) or as plain lines, and each message of the error box is a line
// "Fehler: TEXT" on standard error.
#pragma once

#include "Panel.h"
#include "Settings.h"

#include <QElapsedTimer>
#include <QString>
#include <cstdio>

namespace kestavon {

class TerminalPanel : public Panel {
public:
    // `err` is standard error; `drawBar` chooses the bar over plain lines.
    TerminalPanel(Settings settings, std::FILE* err, bool drawBar);

    // The unit the operation counts its progress in ("B" for bytes, "Blöcke").
    void setProgressUnit(const QString& unit) { unit_ = unit; }
    // The board the run talks to ("COM3 ZEKO 3"): every message and progress line names it
    // first, so that the lines of several runs in one log can be told apart.
    void setSubject(const QString& subject) { subject_ = subject; }
    // Ranges that do not start at 0 are passed over, with their values: the file-system
    // download shows each record's words (from 1 to 32) between the steps through the file.
    void followRangesFromZeroOnly() { fromZeroOnly_ = true; }
    // Ends a bar that is still on its line.
    void finish();

    int messageCount() const { return messages_; }
    const Settings& settings() const { return settings_; }

    QString fieldText(Field field) const override;
    void setFieldText(Field field, const QString& text) override;
    int checkState(CheckBox box) const override;
    int selectedBaudrate() const override { return settings_.baudrate; }
    // The operation's outcome holds the text; the terminal shows its progress alone.
    void setTerm(const QString& /*text*/) override {}
    void setProgressRange(float min, float max) override;
    void setProgressValue(float value) override;
    void ShowErrMsg(const QString& text) override;
    void stayResponsive() override;
    void setBootStatus(int index, const QString& text, Rgb background) override;
    void repaintBootStatus(int /*index*/) override {}
    void setWriteProtectEntry(bool /*enabled*/, bool /*checked*/) override {}
    void setMacroCaption(int /*buttonindex*/, const QString& /*caption*/) override {}

private:
    void show(bool force);
    void print(const QString& text);

    Settings settings_;
    std::FILE* err_;
    bool drawBar_;
    QString unit_ = QStringLiteral("B");
    QString subject_;
    QString lastBar_; // the bar as last drawn: drawn again only when it changes
    int messages_ = 0;
    double min_ = 0, max_ = 100, value_ = 0;
    bool running_ = false; // a transfer has started and not yet ended
    bool fromZeroOnly_ = false;
    bool passingOver_ = false; // a range not from 0 is set (with fromZeroOnly_)
    bool barOnLine_ = false;
    int lastStep_ = -1; // plain lines: the last tenth printed
    // From the first step on: the rate leaves out what comes before it (the update's start
    // pause, the first answer).
    QElapsedTimer started_;
    double doneAtStart_ = 0;
    QElapsedTimer drawn_;
};

// "1:05" for 65 seconds, "1:01:05" from an hour on.
QString clockText(double seconds);
// A rate in the unit per second, with k and M for bytes.
QString rateText(double perSecond, const QString& unit);

} // namespace kestavon
