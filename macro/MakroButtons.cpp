/*
 * Runs the macros of a script file from the panel's buttons and keeps each button's caption in
 * step. Several macros in the script may belong to one button; its counter says which of them,
 * counted from 1, a search stops at. aMakro_LoadButton does the search and, if asked, sends the
 * lines after the header. A click runs the next macro and then shows the one after it, while
 * runMacro sets the counter so that a click hits a given number.
 */
#include "MakroButtons.h"

#include "KestavonError.h"
#include "LinkFields.h"
#include "MakroLine.h"
#include "ShownText.h"
#include "TextItemReader.h"

#include <memory>

namespace kestavon {

namespace {

// Case-sensitive, on the whole item: "// MAKRO1 <x>" and "MAKRO12: <x>" count for button 0.
bool isHeaderOf(const QString& item, const QString& name) {
    return item.contains(name) && item.contains(QLatin1Char('<'));
}

} // namespace

// The index counts from 0 and the script's names from 1: button 0 is MAKRO1.
QString macroName(int16_t buttonindex) {
    return QStringLiteral("MAKRO%1").arg(buttonindex + 1);
}

// runMacro compares a loaded caption with this text to see that no macro was found.
QString emptyMacroCaption(int16_t buttonindex) {
    return macroName(buttonindex) + QStringLiteral(": <LEER>");
}

// Finds the macro that the button's counter names, sets the caption and, unless loadonly, sends
// its lines. The counter may come back changed: 1 after a wrap to the first header, 0 when the
// button has no header in the script. Callers rely on both.
MacroLoad aMakro_LoadButton(CommLink& link, MacroCounters& counters, int16_t buttonindex,
                            bool loadonly) {
    Panel& panel = link.panel();
    MacroLoad load;
    const auto setCaption = [&](const QString& caption) {
        load.caption = caption;
        panel.setMacroCaption(buttonindex, caption);
    };
    const QString name = macroName(buttonindex);
    const QString path = panel.fieldText(Field::Makro_Filename);
    try {
        std::unique_ptr<TextItemReader> script;
        int found = 0;
        QString header;
        bool searchedFromFirst = false;
        for (;;) {
            script = TextItemReader::open(path);
            found = 0;
            // Stops right after the wanted header is read, so the script then stands at the
            // macro's first line, where the sending below goes on.
            while (!script->atEnd() && found < counters[buttonindex]) {
                const QString item = script->next();
                if (isHeaderOf(item, name)) {
                    ++found;
                    header = item;
                }
            }
            // The script ended before the counter's header, or with it: start again at the
            // first header. Once is enough: if the first header is the last item, a second
            // search ends the same way, and the button shows that header.
            if (found != 0 && script->atEnd() && counters[buttonindex] != 0 && !searchedFromFirst) {
                // With two headers and a counter of 3, the first search ends at the script's end
                // with 2 found; the second one looks for header 1.
                counters[buttonindex] = 1;
                searchedFromFirst = true;
                continue;
            }
            break;
        }

        if (found == 0) {
            setCaption(emptyMacroCaption(buttonindex));
            counters[buttonindex] = 0;
        } else {
            setCaption(shownText(header, wholeText) +
                       QStringLiteral(" #%1").arg(counters[buttonindex]));
        }

        if (!loadonly && found != 0) {
            bool sent = false;
            do {
                const QString item = script->next();
                int16_t zekoNo = 0;
                int32_t cmdItem = 0;
                int32_t value = 0;
                // A failure names the script and the line: a device number the line cannot
                // carry (above 255) is the script's as much as a number too large.
                try {
                    sent = false;
                    // An item that gives no command leaves sent false and so ends the macro, as
                    // does a send that returns false. The reply is stored after each send, so the
                    // last one is what the caller sees.
                    if (aMakro_GetMakroLine(item, zekoNo, cmdItem, value)) {
                        sent = link.SendTxDBuffer(zekoNo, cmdItem, value);
                        load.reply = link.lastReply();
                    }
                } catch (const KestavonError& e) {
                    throw KestavonError(QStringLiteral("Makro Datei \"%1\", Zeile %2: %3")
                                            .arg(shownName(path),
                                                 QString::number(script->lineNumber()),
                                                 e.description()));
                }
            } while (sent && !script->atEnd());
        }
    } catch (const KestavonError& e) {
        // The error goes back in the result and is not thrown on, so btn_Macro_Click still moves
        // the counter and closes the port. A caption or reply already stored is kept.
        load.failure = e.description();
    }
    return load;
}

void aMakro_LoadButtons(CommLink& link, MacroCounters& counters) {
    Panel& panel = link.panel();
    for (int16_t k = 0; k < macroButtonCount; ++k) {
        counters[k] = 1;
        // Set before the load, so the button shows the empty caption even if the load fails before
        // it reaches a caption of its own.
        panel.setMacroCaption(k, emptyMacroCaption(k));
        aMakro_LoadButton(link, counters, k, true);
        // The caption shows macro 1, and a click counts up before it runs, so 0 makes the first
        // click run the macro shown.
        counters[k] = 0;
    }
}

Outcome btn_Macro_Click(CommLink& link, MacroCounters& counters, int16_t Index) {
    return runOperation(link, [&](Outcome& outcome) {
        Panel& panel = link.panel();
        try {
            openCommandLink(link);
        } catch (const KestavonError& e) {
            // The port is closed again; the button stays as it was before the click.
            showMessage(panel, outcome, e.description());
            return;
        }
        // With two macros, each followed by lines, and a counter of 1, the click runs macro 2. The
        // next step to 3 wraps to 1, so the caption shows macro 1, and the decrement leaves 0,
        // ready for the next click.
        ++counters[Index];
        const MacroLoad ran = aMakro_LoadButton(link, counters, Index, false);
        ++counters[Index];
        aMakro_LoadButton(link, counters, Index, true);
        // 0 means that no header was found; going to -1 would make the next click search with 0
        // and find nothing.
        if (counters[Index] != 0) {
            --counters[Index];
        }
        link.closeMainPort();
        outcome.caption = ran.caption;
        outcome.reply = ran.reply;
        // A failure message takes precedence. Without one, a last reply that lacks any of the four
        // status bits still marks the outcome as failed.
        if (ran.failure) {
            showMessage(panel, outcome, *ran.failure);
        } else if (ran.reply && ran.reply->status != status::correct) {
            outcome.fail();
        }
    });
}

// Searches once without sending to learn whether the macro exists, then leaves the run to
// btn_Macro_Click.
Outcome runMacro(CommLink& link, MacroCounters& counters, int16_t buttonindex, int number) {
    // The button's counter names the macro.
    counters[buttonindex] = number;
    const MacroLoad load = aMakro_LoadButton(link, counters, buttonindex, true);
    // A number past the last macro shows in the changed counter: 5 in a script with two comes back
    // as 1. Number 0 leaves the counter equal, and the empty caption catches it.
    if (load.failure || counters[buttonindex] != number ||
        load.caption == emptyMacroCaption(buttonindex)) {
        return runOperation(link, [&](Outcome& outcome) {
            const QString path = link.panel().fieldText(Field::Makro_Filename);
            showMessage(
                link.panel(), outcome,
                load.failure.value_or(
                    QStringLiteral("In der Makro Datei \"%1\" gibt es kein %2. Makro %3.")
                        .arg(shownName(path), QString::number(number), macroName(buttonindex))));
        });
    }
    // One less, because the click counts up before it runs; the search above had left the counter
    // at number.
    counters[buttonindex] = number - 1;
    return btn_Macro_Click(link, counters, buttonindex);
}

} // namespace kestavon
