// The macro buttons against the board model over the in-memory port: captions and counters
// from the script, what one click puts on the wire, and how failures end a click.
#include "MakroButtons.h"

#include "BoardRig.h"
#include "TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

using namespace kestavon;
using namespace kestavon::sim;
using kestavon::test::RecordingPanel;

namespace {

// A request frame as the board would read it.
struct Sent {
    int zekoNo;
    int cmdItem;
    int value;
    bool operator==(const Sent&) const = default;
};

// GoogleTest finds this by its name and prints frames with it when a comparison fails. Item and
// value are in hex as in the scripts; std::dec puts the stream back, since the base would
// otherwise stick.
void PrintTo(const Sent& s, std::ostream* os) {
    *os << "{" << s.zekoNo << ", 0x" << std::hex << s.cmdItem << ", 0x" << s.value << std::dec
        << "}";
}

// Board 1 on COM1; the window's device number is 1, its time-out 3 seconds.
class MacroButtons : public ::testing::Test, public test::BoardRig {
protected:
    // The panel comes from a base class and dir is a member, so both exist when this body runs.
    // The file itself does not exist until writeScript is called.
    MacroButtons() { panel.fields[Field::Makro_Filename] = dir.filePath("test.ksm"); }

    // Writes to the path that the field holds at the moment: a test that wants another file name
    // must set the field first.
    void writeScript(const QByteArray& text) {
        test::writeFile(panel.fields[Field::Makro_Filename], text);
    }

    // Every request frame written since the last call.
    std::vector<Sent> sent() {
        std::vector<Sent> frames;
        const std::vector<uint8_t>& w = port->written();
        // Stops before an incomplete frame. taken stays at its start, so a later call reads it
        // once the rest has been written.
        for (; taken + frameLength <= w.size(); taken += frameLength) {
            // Byte 2 holds the device number; item and value follow, each low byte first. Item
            // 0x208B arrives as 8B 20 and is put together as 0x8B | 0x20 << 8.
            frames.push_back(
                {w[taken + 2], w[taken + 3] | w[taken + 4] << 8, w[taken + 5] | w[taken + 6] << 8});
        }
        return frames;
    }

    QString caption(int k) const { return panel.macroCaptions.at(k); }
    // The counter as text, counted from 0, while the number after '#' in the caption counts from
    // 1: "1" goes with "#2".
    QString tag(int k) const { return QString::number(counters[static_cast<int16_t>(k)]); }

    QTemporaryDir dir;
    MacroCounters counters;
    // How much of the port's written bytes sent() has handed out already; the port keeps its whole
    // record.
    size_t taken = 0;
};

TEST_F(MacroButtons, TwoMacrosOfOneButtonTakeTurnsRoundAndRound) {
    // The script mixes the accepted spellings: hex and decimal numbers, a device number as 0x01,
    // blanks in place of colons, a comment behind a command, and a blank line between macros.
    writeScript("// test macros\r\n"
                "MAKRO1: <first>\r\n"
                ":1:0x20:0x10\r\n"
                ":1:0x21:5 // second step\r\n"
                "\r\n"
                "MAKRO1: <second>\r\n"
                ":0x01:0x20:0\r\n"
                "MAKRO2: <other>\r\n"
                ":1 0x22 0xFF\r\n");
    aMakro_LoadButtons(link, counters);
    const QStringList loaded = {"MAKRO1: <first> #1", "MAKRO2: <other> #1", "MAKRO3: <LEER>",
                                "MAKRO4: <LEER>", "MAKRO5: <LEER>"};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(caption(k), loaded[k]);
        EXPECT_EQ(tag(k), "0");
    }
    // Loading takes the captions from the file alone.
    EXPECT_TRUE(port->written().empty()) << "loading sends nothing";

    struct Click {
        std::vector<Sent> frames;
        const char* captionAfter;
        const char* counterAfter;
    };
    // A click plays the macro that the caption names and then moves the caption on. From "#1" the
    // two frames of <first> go out and "#2" appears; after <second> it starts again at "#1".
    const Click rounds[] = {
        {{{1, 0x20, 0x10}, {1, 0x21, 5}}, "MAKRO1: <second> #2", "1"},
        {{{1, 0x20, 0}}, "MAKRO1: <first> #1", "0"},
        {{{1, 0x20, 0x10}, {1, 0x21, 5}}, "MAKRO1: <second> #2", "1"},
        {{{1, 0x20, 0}}, "MAKRO1: <first> #1", "0"},
    };
    for (const Click& click : rounds) {
        btn_Macro_Click(link, counters, 0);
        EXPECT_EQ(sent(), click.frames);
        EXPECT_EQ(caption(0), click.captionAfter);
        EXPECT_EQ(tag(0), click.counterAfter);
        EXPECT_FALSE(port->isOpen());
    }
    // With a single macro the next one is the same again, so caption and counter stay.
    btn_Macro_Click(link, counters, 1);
    EXPECT_EQ(sent(), (std::vector<Sent>{{1, 0x22, 0xFF}}));
    EXPECT_EQ(caption(1), "MAKRO2: <other> #1");
    EXPECT_EQ(tag(1), "0");

    // The four clicks on button 0 send 2 + 1 + 2 + 1 commands and the click on button 1 sends one,
    // which makes 7. The port is opened once per click, not per command, hence 5 opens.
    EXPECT_EQ(board.commandLog().size(), 7u) << "the board answered every command";
    EXPECT_TRUE(panel.messages.isEmpty()) << panel.messages.join('\n').toStdString();
    EXPECT_EQ(port->opens().size(), 5u);
}

// One script, and what button 0 shows and sends before and after a single click on it.
struct ScriptCase {
    const char* name;
    const char* script;
    const char* captionLoaded; // button 0 after loading
    std::vector<Sent> frames;  // one click on button 0
    const char* captionAfter;
    const char* counterAfter;
};

class OneClick : public MacroButtons, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(OneClick, SendsWhatTheScriptSays) {
    const ScriptCase& c = GetParam();
    writeScript(c.script);
    aMakro_LoadButtons(link, counters);
    EXPECT_EQ(caption(0), c.captionLoaded);
    btn_Macro_Click(link, counters, 0);
    EXPECT_EQ(sent(), c.frames);
    EXPECT_EQ(caption(0), c.captionAfter);
    EXPECT_EQ(tag(0), c.counterAfter);
    EXPECT_FALSE(port->isOpen());
    // The port is opened even where the script yields no command for the button, as in the cases
    // without frames.
    EXPECT_EQ(port->opens().size(), 1u);
    EXPECT_TRUE(panel.messages.isEmpty()) << panel.messages.join('\n').toStdString();
}

// The header is found by the text MAKRO1 with a '<' in the line, so a commented line and MAKRO10
// count as well, but Makro1 does not. Board 1 is the only one that answers: where a command goes
// to device 9, its frame is still expected, but none of those after it.
INSTANTIATE_TEST_SUITE_P(
    Scripts, OneClick,
    ::testing::Values(
        ScriptCase{"HeaderInAComment",
                   "// MAKRO1 <x>\n:1:0x208B:0\n",
                   "// MAKRO1 <x> #1",
                   {{1, 0x208B, 0}},
                   "// MAKRO1 <x> #1",
                   "0"},
        ScriptCase{"Makro10CountsForButton1",
                   "MAKRO10: <ten>\n:1:5:6\n",
                   "MAKRO10: <ten> #1",
                   {{1, 5, 6}},
                   "MAKRO10: <ten> #1",
                   "0"},
        ScriptCase{"HeaderIsCaseSensitive",
                   "Makro1 <x>\n:1:5:6\n",
                   "MAKRO1: <LEER>",
                   {},
                   "MAKRO1: <LEER>",
                   "0"},
        ScriptCase{"NameWithoutBracketIsNoHeader",
                   "// MAKRO1 ohne Klammer\n:1:1:1\nMAKRO1: <x>\n:1:5:6\n",
                   "MAKRO1: <x> #1",
                   {{1, 5, 6}},
                   "MAKRO1: <x> #1",
                   "0"},
        ScriptCase{"NoHeaderOfTheName",
                   "MAKRO2: <x>\n:1:5:6\n",
                   "MAKRO1: <LEER>",
                   {},
                   "MAKRO1: <LEER>",
                   "0"},
        // The part after the comma is the replay's first item, and no command.
        ScriptCase{"CommaInAHeader",
                   "MAKRO1: <a, b>\n:1:5:6\n",
                   "MAKRO1: <a #1",
                   {},
                   "MAKRO1: <a #1",
                   "0"},
        ScriptCase{"CommandWithItsOwnDeviceNumber",
                   "MAKRO1: <x>\n:9:5:6\n:1:7:8\n",
                   "MAKRO1: <x> #1",
                   {{9, 5, 6}},
                   "MAKRO1: <x> #1",
                   "0"},
        // Board 9 does not answer: the macro ends there.
        ScriptCase{"FailingCommandEndsTheMacro",
                   "MAKRO1: <x>\n:1:5:6\n:9:7:8\n:1:9:9\n",
                   "MAKRO1: <x> #1",
                   {{1, 5, 6}, {9, 7, 8}},
                   "MAKRO1: <x> #1",
                   "0"},
        ScriptCase{"BlankLineEndsTheMacro",
                   "MAKRO1: <x>\n:1:1:1\n\n:1:2:2\n",
                   "MAKRO1: <x> #1",
                   {{1, 1, 1}},
                   "MAKRO1: <x> #1",
                   "0"},
        ScriptCase{"LastItemWithoutLineEnd",
                   "MAKRO1: <x>\n:1:1:1",
                   "MAKRO1: <x> #1",
                   {{1, 1, 1}},
                   "MAKRO1: <x> #1",
                   "0"},
        // The first header is the script's last item: the search ends there, nothing follows.
        ScriptCase{"OnlyHeaderIsTheLastItem",
                   "// nothing yet\nMAKRO1: <empty>\n",
                   "MAKRO1: <empty> #1",
                   {},
                   "MAKRO1: <empty> #1",
                   "0"},
        // The second header is the last item: the search starts again at the first header.
        ScriptCase{"SecondHeaderIsTheLastItem",
                   "MAKRO1: <a>\n:1:5:6\nMAKRO1: <b>",
                   "MAKRO1: <a> #1",
                   {{1, 5, 6}},
                   "MAKRO1: <a> #1",
                   "0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MacroButtons, TheNthMacroOfAButtonRunsAndTheOutcomeNamesIt) {
    writeScript("MAKRO1: <first>\n:1:0x20:0x10\nMAKRO1: <second>\n:1:0x21:0\n"
                "MAKRO2: <silent>\n:9:0x22:0\nMAKRO3: <none>\n");
    // The button is counted from 0 but the macro from 1: this asks for the second macro of MAKRO1.
    // The button's own counter still stands at 0 and does not decide here.
    const Outcome second = runMacro(link, counters, 0, 2);
    EXPECT_TRUE(second.ok()) << second.messages.join('\n').toStdString();
    EXPECT_EQ(second.caption, "MAKRO1: <second> #2");
    EXPECT_EQ(second.reply, (Reply{1, status::correct}));
    EXPECT_EQ(sent(), (std::vector<Sent>{{1, 0x21, 0}}));
    // The second macro is the last of the two, so the button goes back to the first.
    EXPECT_EQ(caption(0), "MAKRO1: <first> #1") << "the button shows the macro after it";

    // Fewer macros than asked for: refused before the port opens.
    const size_t opens = port->opens().size();
    // Compared with the number of opens taken before, this shows that the check for a missing
    // macro comes ahead of the port.
    const Outcome third = runMacro(link, counters, 0, 3);
    EXPECT_EQ(third.messages,
              QStringList{"In der Makro Datei \"" + panel.fields[Field::Makro_Filename] +
                          "\" gibt es kein 3. Makro MAKRO1."});
    EXPECT_EQ(panel.messages, third.messages);
    EXPECT_EQ(port->opens().size(), opens);
    EXPECT_TRUE(sent().empty());

    // Board 9 does not answer: no message, but no success either.
    panel.messages.clear();
    // Button 1 is MAKRO2, whose one command goes to device 9. The missing answer shows only in
    // ok() and in the status 0 of the reply; no message is raised for it.
    const Outcome silent = runMacro(link, counters, 1, 1);
    EXPECT_FALSE(silent.ok());
    EXPECT_TRUE(silent.messages.isEmpty());
    EXPECT_EQ(silent.reply, (Reply{9, 0}));

    // A macro of no commands exchanges nothing, and that is no failure.
    const Outcome none = runMacro(link, counters, 2, 1);
    EXPECT_TRUE(none.ok());
    // An empty reply means that nothing was exchanged, unlike the {9, 0} above, where a command
    // went unanswered.
    EXPECT_FALSE(none.reply);
    EXPECT_EQ(none.caption, "MAKRO3: <none> #1");
    EXPECT_TRUE(panel.messages.isEmpty());
}

TEST_F(MacroButtons, UnreadableScriptLeavesTheButtonsEmptyAndAClickSendsNothing) {
    // Two ways to be unreadable: a path that does not exist, and one that exists but is a folder.
    for (const QString& path : {dir.filePath("missing.ksm"), dir.path()}) {
        SCOPED_TRACE(path.toStdString());
        panel.fields[Field::Makro_Filename] = path;
        panel.messages.clear();
        aMakro_LoadButtons(link, counters);
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(caption(k), QStringLiteral("MAKRO%1: <LEER>").arg(k + 1));
            EXPECT_EQ(tag(k), "0");
        }
        EXPECT_TRUE(panel.messages.isEmpty()) << "loading says nothing";

        // Taken anew for each path, since the port's record of opens goes on growing through the
        // loop.
        const size_t opensBefore = port->opens().size();
        const Outcome outcome = btn_Macro_Click(link, counters, 2);
        EXPECT_EQ(outcome.messages, panel.messages);
        EXPECT_TRUE(port->written().empty());
        // The port is opened before the script is found unreadable, so the click must close it
        // again.
        EXPECT_EQ(port->opens().size(), opensBefore + 1);
        EXPECT_FALSE(port->isOpen());
        EXPECT_EQ(caption(2), "MAKRO3: <LEER>");
        // The counter moves although nothing was sent. Loading sets it back to 0, which the second
        // path checks above.
        EXPECT_EQ(tag(2), "1");
        ASSERT_EQ(panel.messages.size(), 1);
        EXPECT_TRUE(panel.messages[0].contains(path)) << panel.messages[0].toStdString();
    }
}

TEST_F(MacroButtons, AFailureInTheMacroIsShownAfterThePortIsClosed) {
    struct FailureCase {
        const char* script;
        std::vector<Sent> frames;
        const char* shown; // part of the message
    };
    const FailureCase cases[] = {
        {"MAKRO1: <x>\n:1:1:1\n:1:99999999999:0\n:1:2:2\n",
         {{1, 1, 1}},
         "Zeile 3: Der Makrobefehl \":1:99999999999:0\""},
        {"MAKRO1: <x>\n:1:1:1\n:300:2:2\n", {{1, 1, 1}}, "Zeile 3: Die ZEKO Nr 300"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.script);
        writeScript(c.script);
        panel.messages.clear();
        aMakro_LoadButtons(link, counters);
        btn_Macro_Click(link, counters, 0);
        EXPECT_EQ(sent(), c.frames);
        EXPECT_FALSE(port->isOpen());
        // Exactly one message: loading the same script has raised none, the click one.
        ASSERT_EQ(panel.messages.size(), 1);
        EXPECT_TRUE(panel.messages[0].contains(c.shown)) << panel.messages[0].toStdString();
        EXPECT_EQ(caption(0), "MAKRO1: <x> #1");
        EXPECT_EQ(tag(0), "0");
    }
}

TEST_F(MacroButtons, AFailureNamesAScriptWhoseNameHoldsPercentSignsAsItStands) {
    // If the message were filled in by one QString::arg after another, the line number could land
    // in the %1 or %2 of the file name.
    const QString path = dir.filePath("50%1 %2.ksm");
    panel.fields[Field::Makro_Filename] = path;
    writeScript("MAKRO1: <x>\n:1:1:1\n:300:2:2\n");
    aMakro_LoadButtons(link, counters);
    btn_Macro_Click(link, counters, 0);
    ASSERT_EQ(panel.messages.size(), 1);
    EXPECT_TRUE(
        panel.messages[0].startsWith("Makro Datei \"" + path + "\", Zeile 3: Die ZEKO Nr 300"))
        << panel.messages[0].toStdString();
}

TEST_F(MacroButtons, ACaptionShowsTheControlCharactersOfItsHeader) {
    // The length has to be given because the text holds a zero byte, at which a plain C string
    // would end. It counts 17 bytes for the first header, 7 for the command and 15 for the second
    // header.
    writeScript(QByteArray("MAKRO1: <auf\0zu>\n:1:5:6\nMAKRO2: <\x1b[2J>\n", 39));
    aMakro_LoadButtons(link, counters);
    // A control character appears as a backslash, x and two hex digits in capitals, so the caption
    // keeps the text behind the zero byte and carries no raw escape character.
    EXPECT_EQ(caption(0), "MAKRO1: <auf\\x00zu> #1");
    EXPECT_EQ(caption(1), "MAKRO2: <\\x1B[2J> #1");
}

TEST_F(MacroButtons, APortThatCannotBeOpenedIsShownAndTheButtonStaysAsItWas) {
    writeScript("MAKRO1: <a>\n:1:5:6\nMAKRO1: <b>\n:1:7:8\n");
    aMakro_LoadButtons(link, counters);
    btn_Macro_Click(link, counters, 0);
    ASSERT_EQ(caption(0), "MAKRO1: <b> #2");
    // Drops the frames of the first click, so that the checks below see just what is sent after
    // it.
    sent();

    port->setDevicePresent(false);
    btn_Macro_Click(link, counters, 0);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(caption(0), "MAKRO1: <b> #2");
    // The counter still points to <b>: a click that never got the port does not use up its macro.
    // Once the device is back, the next click sends {1, 7, 8} and goes round to <a>.
    EXPECT_EQ(tag(0), "1");
    EXPECT_EQ(panel.messages, QStringList{"Die Schnittstelle COM1 gibt es nicht."});

    port->setDevicePresent(true);
    btn_Macro_Click(link, counters, 0);
    EXPECT_EQ(sent(), (std::vector<Sent>{{1, 7, 8}}));
    EXPECT_EQ(caption(0), "MAKRO1: <a> #1");
}

} // namespace

namespace {

TEST_F(MacroButtons, TheDemoScriptGivesEveryButtonItsMacros) {
    // The folder is a string literal set by the build, joined to the path at compile time, so the
    // test does not depend on the directory it is started in.
    panel.fields[Field::Makro_Filename] = KESTAVON_SOURCE_DIR "/examples/demo-macros.ksm";
    aMakro_LoadButtons(link, counters);
    const QStringList captions = {"MAKRO1: <Menue auf> #1", "MAKRO2: <Helligkeit +3> #1",
                                  "MAKRO3: <Ok an jede ZEKO> #1", "MAKRO4: <ZEKO 2: hoch hoch> #1",
                                  "MAKRO5: <LEER>"};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(caption(k), captions[k]);
    }
    // Two clicks play both macros of button 0, which brings its caption back to #1 at the end. The
    // third click, on MAKRO3, sends the last frame, to device number 0.
    btn_Macro_Click(link, counters, 0);
    btn_Macro_Click(link, counters, 0);
    btn_Macro_Click(link, counters, 2);
    EXPECT_EQ(sent(), (std::vector<Sent>{{1, cmdKeyOk, 0},
                                         {1, cmdKeyDown, 0},
                                         {1, cmdKeyDown, 0},
                                         {1, cmdKeyUp, 0},
                                         {1, cmdKeyUp, 0},
                                         {1, cmdKeyLeft, 0},
                                         {0, cmdKeyOk, 0}}));
    // One key for each of the seven frames: the board, which is number 1, has also taken the one
    // sent to number 0.
    EXPECT_EQ(board.keys().size(), 7u);
    EXPECT_EQ(caption(0), "MAKRO1: <Menue auf> #1");
}

} // namespace
