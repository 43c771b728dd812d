// The five macro buttons. Button k replays the macros named "MAKRO" k+1 of the script in
// Makro_Filename: a header item holds the name and a "<" ("MAKRO1: <Menü auf>"), and the
// command items that follow it directly are the macro. A name may head several macros; each
// click runs the next of them, after the last the first again, and the caption shows the
// header of the macro that the next click runs ("MAKRO1: <Menü auf> #2").
//
// Each button has its macro counter (MacroCounters): the number of the header it works with,
// which between clicks is one less than the number of the macro the next click runs (0: the
// first). The script is read afresh for every load and click.
#pragma once

#include "CommLink.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace kestavon {

constexpr int16_t macroButtonCount = 5;

// The macro counters of the five buttons: the state that lives between clicks, owned beside
// the bootstrap port group by the window, and by a kestavon-cli run.
class MacroCounters {
public:
    int& operator[](int16_t buttonindex) { return counters_.at(static_cast<size_t>(buttonindex)); }
    int operator[](int16_t buttonindex) const {
        return counters_.at(static_cast<size_t>(buttonindex));
    }

private:
    std::array<int, macroButtonCount> counters_{};
};

// What loading a button did: the caption it set, and the failure that ended it.
struct MacroLoad {
    QString caption;
    std::optional<QString> failure;
    // The last command exchange of the macro's commands, when any was sent.
    std::optional<Reply> reply;
};

// "MAKRO1" for button 0.
QString macroName(int16_t buttonindex);
// The caption of a button without a macro: "MAKRO3: <LEER>".
QString emptyMacroCaption(int16_t buttonindex);

// Finds the header that the button's counter names (starting again at the first header when
// the script has no such header, or when that header is the script's last item), sets the
// caption and, unless `loadonly`, sends the macro's commands through SendTxDBuffer on the
// open main port until an item is no command, a reply is not correct, or the script ends.
// A failure (script unreadable, a number the script may not hold, the port) ends it at once
// and quietly: the caption and counter stay as they are at that moment, and the failure's
// description is the result's failure.
MacroLoad aMakro_LoadButton(CommLink& link, MacroCounters& counters, int16_t buttonindex,
                            bool loadonly);

// Sets every button to its first macro (or the empty caption) with counter 0. Sends nothing.
void aMakro_LoadButtons(CommLink& link, MacroCounters& counters);

// A click on btn_Macro(Index): opens the main port, runs the button's next macro, moves the
// caption on to the macro after it, and closes the port. A port that cannot be opened is shown
// and leaves the button as it was; a macro that could not be run to its end because of a
// failure is shown after the port is closed. A reply that is not correct ends the macro
// without a message, as with the remote keys; the outcome fails then. Its caption: the
// header of the macro that ran.
Outcome btn_Macro_Click(CommLink& link, MacroCounters& counters, int16_t Index);

// Runs the `number`-th macro (from 1) of the button, as a click would that comes when the
// caption shows it. A script with fewer macros of the button is refused, with a message,
// before anything is sent (a click would start again at the first).
Outcome runMacro(CommLink& link, MacroCounters& counters, int16_t buttonindex, int number);

} // namespace kestavon
