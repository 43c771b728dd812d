// A Panel with plain members that records every message box, terminal text and progress
// value, so a test can assert what the user would have seen.
#pragma once

#include "Panel.h"

#include <QStringList>
#include <array>
#include <functional>
#include <map>
#include <vector>

namespace kestavon::test {

class RecordingPanel : public Panel {
public:
    RecordingPanel();

    QString fieldText(Field field) const override;
    void setFieldText(Field field, const QString& text) override;
    int checkState(CheckBox box) const override;
    int selectedBaudrate() const override { return baudrate; }
    void setTerm(const QString& text) override;
    void setProgressRange(float min, float max) override;
    void setProgressValue(float value) override;
    void ShowErrMsg(const QString& text) override;
    void stayResponsive() override {
        ++responsiveCalls;
        if (onStayResponsive) {
            onStayResponsive();
        }
    }
    void setWriteProtectEntry(bool enabled, bool checked) override {
        writeProtectEnabled = enabled;
        writeProtectChecked = checked;
    }
    void setMacroCaption(int buttonindex, const QString& caption) override {
        macroCaptions.at(buttonindex) = caption;
    }
    void setBootStatus(int index, const QString& text, Rgb background) override;
    void repaintBootStatus(int index) override;

    // Sets what checkState() returns for the box; a box never set here or in the constructor reads
    // as 0.
    void setCheck(CheckBox box, int state) { checks[box] = state; }

    std::map<Field, QString> fields;
    std::map<CheckBox, int> checks;
    int baudrate = 0;
    QString term;
    QStringList termHistory;
    float progressMin = 0, progressMax = 100, progressValue = 0;
    std::vector<float> progressHistory;
    QStringList messages;
    long responsiveCalls = 0;
    // Called at each stayResponsive: what the user, or another program, does while an
    // operation waits for a board.
    std::function<void()> onStayResponsive;
    bool writeProtectEnabled = false, writeProtectChecked = false;
    std::array<QString, 5> macroCaptions;
    // The four bootstrap status fields, and every paint of them: "<index>:<text>".
    std::array<QString, 4> bootText{};
    std::array<Rgb, 4> bootColour{};
    QStringList bootPaints;
};

} // namespace kestavon::test
