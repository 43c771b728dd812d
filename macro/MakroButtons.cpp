#include "MakroButtons.h"

#include "KestavonError.h"
#include "MakroLine.h"
#include "ShownText.h"
#include "TextItemReader.h"

#include <memory>

namespace kestavon {

namespace {

// The counter in the button's tag (only this code writes it).
int counterOf(const Panel& panel, int16_t buttonindex) {
    return panel.macroTag(buttonindex).toInt();
}

void setCounter(Panel& panel, int16_t buttonindex, int counter) {
    panel.setMacroTag(buttonindex, QString::number(counter));
}

// Case-sensitive, on the whole item: "// MAKRO1 <x>" and "MAKRO12: <x>" count for button 0.
bool isHeaderOf(const QString& item, const QString& name) {
    return item.contains(name) && item.contains(QLatin1Char('<'));
}

} // namespace

QString macroName(int16_t buttonindex) {
    return QStringLiteral("MAKRO%1").arg(buttonindex + 1);
}

QString emptyMacroCaption(int16_t buttonindex) {
    return macroName(buttonindex) + QStringLiteral(": <LEER>");
}

bool aMakro_LoadButton(CommLink& link, const int16_t& buttonindex, const bool& loadonly,
                       QString* failure) {
    Panel& panel = link.panel();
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
            while (!script->atEnd() && found < counterOf(panel, buttonindex)) {
                const QString item = script->next();
                if (isHeaderOf(item, name)) {
                    ++found;
                    header = item;
                }
            }
            // The script ended before the counter's header, or with it: start again at the
            // first header. Once is enough: if the first header is the last item, a second
            // search ends the same way, and the button shows that header.
            if (found != 0 && script->atEnd() && counterOf(panel, buttonindex) != 0 &&
                !searchedFromFirst) {
                setCounter(panel, buttonindex, 1);
                searchedFromFirst = true;
                continue;
            }
            break;
        }

        if (found == 0) {
            panel.setMacroCaption(buttonindex, emptyMacroCaption(buttonindex));
            setCounter(panel, buttonindex, 0);
        } else {
            panel.setMacroCaption(buttonindex,
                                  shownText(header, wholeText) +
                                      QStringLiteral(" #%1").arg(counterOf(panel, buttonindex)));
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
                    sent = aMakro_GetMakroLine(item, zekoNo, cmdItem, value) &&
                           link.SendTxDBuffer(zekoNo, cmdItem, value);
                } catch (const KestavonError& e) {
                    throw KestavonError(QStringLiteral("Makro Datei \"%1\", Zeile %2: %3")
                                            .arg(shownName(path),
                                                 QString::number(script->lineNumber()),
                                                 e.description()));
                }
            } while (sent && !script->atEnd());
        }
        return true;
    } catch (const KestavonError& e) {
        if (failure != nullptr) {
            *failure = e.description();
        }
        return false;
    }
}

void aMakro_LoadButtons(CommLink& link) {
    Panel& panel = link.panel();
    for (int16_t k = 0; k < macroButtonCount; ++k) {
        setCounter(panel, k, 1);
        panel.setMacroCaption(k, emptyMacroCaption(k));
        aMakro_LoadButton(link, k, true);
        setCounter(panel, k, 0);
    }
}

void btn_Macro_Click(CommLink& link, int16_t Index) {
    Panel& panel = link.panel();
    try {
        link.SerialCommPort(true);
    } catch (const KestavonError& e) {
        // The port is closed again; the button stays as it was before the click.
        panel.ShowErrMsg(e.description());
        return;
    }
    setCounter(panel, Index, counterOf(panel, Index) + 1);
    QString failure;
    const bool ran = aMakro_LoadButton(link, Index, false, &failure);
    setCounter(panel, Index, counterOf(panel, Index) + 1);
    aMakro_LoadButton(link, Index, true);
    if (counterOf(panel, Index) != 0) {
        setCounter(panel, Index, counterOf(panel, Index) - 1);
    }
    link.SerialCommPort(false);
    if (!ran) {
        panel.ShowErrMsg(failure);
    }
}

} // namespace kestavon
