// Writing the changed values: one entry per changed item in item order, the value text of every
// control kind, and what a write leaves behind.
#include <gtest/gtest.h>

#include "menu-fixture.h"

namespace velmora::model::test {
namespace {

using Job = std::vector<std::pair<std::string, std::string>>;

// Edits controls of a loaded menu, writes the changes through the fake printer and compares the
// recorded job with the expected command and value pairs. A successful write makes the written
// values the new reference, so later steps in a test build on what earlier ones wrote. Buttons
// take another path: they ask first, then send a command or a file. The cast in controlOf is
// unchecked, so the item must be in the tree and the type argument must match its control kind.
template <typename Control> Control& controlOf(MenuFixture& f, const char* item) {
    return *static_cast<Control*>(f.model->table().getControlAt(f.rowOf(item)));
}

// shown() holds indexes into options(), while pickEntry takes the position within shown(); that is
// why i is passed on and not the option index. FAIL leaves only this helper, so the calling test
// runs on after a missing value.
void pick(ListControl& list, const std::string& value) {
    for (size_t i = 0; i < list.shown().size(); ++i) {
        if (list.options()[list.shown()[i]].value == value) {
            list.pickEntry(i);
            return;
        }
    }
    FAIL() << "no option " << value;
}

TEST(VelmoraWrite, EveryControlKindWritesItsValueText) {
    MenuFixture f;
    f.load();
    // The second load brings in the administrator group; without it the password item has no row
    // and the lookup below would get -1.
    f.model->reloadOpenPort();
    pick(controlOf<ListControl>(f, "Paper size"), "LETTER");
    controlOf<NumberControl>(f, "Copies").setEditText("25");
    controlOf<NumberControl>(f, "Media weight (g/m2)").setEditText("80");
    pick(controlOf<ListControl>(f, "Binding edge"), "SHORT");
    pick(controlOf<ListControl>(f, "Tray 1 paper size"), "LETTER");
    ASSERT_TRUE(controlOf<TextControl>(f, "Node name").setUserText("Back office"));
    controlOf<AddressControl>(f, "Gateway").setAddress({10, 0, 0, 254});
    // Ticking the off box overrides the number: the job below carries 0 in place of the 15 that
    // was read.
    controlOf<NumberWithOffControl>(f, "Sleep after (minutes)").setChecked(true);
    pick(controlOf<ListControl>(f, "User type"), "Service");
    // The accented letter takes two bytes in UTF-8, yet the label shows three asterisks: the mask
    // counts characters, not bytes.
    ASSERT_TRUE(controlOf<TextControl>(f, "Mail server password").setUserText("n\u00e9w"));
    f.model->closeItemControl(f.rowOf("Mail server password"), false, false);
    EXPECT_EQ(f.labelOf(f.rowOf("Mail server password")), "***");
    EXPECT_EQ(f.model->table().getLabelAt(f.rowOf("Mail server password"))->colour, kLabelChanged);

    ASSERT_EQ(f.model->writeChangedSettings(), WriteResult::Written);
    ASSERT_EQ(f.printer.writes.size(), 1u);
    // Value texts differ by kind: these positive whole numbers carry a plus sign, texts and
    // addresses go in PJL quotes, and list values stay bare. The user type is written by position,
    // not by name: Service is the third of Guest, Office and Service, hence USERTYPE3.
    EXPECT_EQ(f.printer.writes[0], (Job{
                                       {"@PJL DEFAULT PAPER", "LETTER"},
                                       {"@PJL DEFAULT COPIES", "+25"},
                                       {"@PJL DEFAULT QORWEIGHTPLAIN", "+80"},
                                       {"@PJL DEFAULT QORBINDINGPLAIN", "SHORT"},
                                       {"@PJL DEFAULT QORTRAY1SIZE", "LETTER"},
                                       {"@PJL DEFAULT QORNODENAME", "\"Back office\""},
                                       {"@PJL DEFAULT QORGATEWAY", "\"10.0.0.254\""},
                                       {"@PJL DEFAULT QORSLEEP", "0"},
                                       {"@PJL DEFAULT QORUSERTYPE", "USERTYPE3"},
                                       {"@PJL DEFAULT QORSMTPPASSWORD", "\"n\u00e9w\""},
                                   }));
    EXPECT_EQ(f.model->isAnyValueChanged(), 0);
    EXPECT_EQ(f.model->table().getLabelAt(f.rowOf("Mail server password"))->colour,
              kLabelUnchanged);
    // Nothing left to write is no failure, and opens nothing.
    const int opens = f.printer.openCount;
    EXPECT_EQ(f.model->writeChangedSettings(), WriteResult::NothingToWrite);
    EXPECT_EQ(f.printer.writes.size(), 1u);
    EXPECT_EQ(f.printer.openCount, opens);
}

TEST(VelmoraWrite, SignsQuotesAndReferences) {
    MenuFixture f;
    // Row 0 keeps one decimal through DIGITS=1. Rows 2 and 3 have no write command, and row 5 has
    // one but is a read-only address. Row 4 has no fixed command of its own: it uses GETA and SETA
    // while row 3, named by INFLUENCE, stands at A.
    f.useMenu(
        "[ELEMENTSIZE]\nITEMNUM=6\n"
        "[0]\nCTRLTYPE=5\nDISPLAYST=N\nPJLGETCOM=@PJL INFO N\nPJLSETCOM=@PJL DEFAULT N\n"
        "DIGITS=1\n"
        "[1]\nCTRLTYPE=4\nDISPLAYST=T\nPJLGETCOM=@PJL DINQUIRE T\nPJLSETCOM=@PJL DEFAULT T\n"
        "NOTSTR=1\n"
        "[2]\nCTRLTYPE=3\nDISPLAYST=L\nPJLGETCOM=@PJL INFO L\nCTRLTEXT=OPTS\n"
        "[3]\nCTRLTYPE=20\nDISPLAYST=S\nPJLGETCOM=@PJL INFO S\nCTRLTEXT=OPTS\n"
        "[4]\nCTRLTYPE=23\nDISPLAYST=D\nINFLUENCE=3\nCTRLTEXT=OPTS\nGETA=@PJL INFO DA\n"
        "SETA=@PJL DEFAULT DA\n"
        "[5]\nCTRLTYPE=10\nDISPLAYST=V\nPJLGETCOM=@PJL DINQUIRE V\nPJLSETCOM=@PJL DEFAULT V\n",
        "[MENU]\nN=Number\nT=Text\nL=List\nS=Source\nD=Dependent\nV=View\n"
        "[SETTING]\nOPTS=A[A],B[B]\n");
    // The first field of an answer is the current value: the number starts at 1 within -10 to 10,
    // and the lists start at A.
    f.printer.parsed = {{"@PJL INFO N", "1,-10,10"}, {"@PJL DINQUIRE T", "old"},
                        {"@PJL INFO L", "A,B"},      {"@PJL INFO S", "A,B"},
                        {"@PJL INFO DA", "A,B"},     {"@PJL DINQUIRE V", "10.0.0.1"}};
    f.load();
    auto& number = controlOf<NumberControl>(f, "Number");
    auto& text = controlOf<TextControl>(f, "Text");
    auto& list = controlOf<ListControl>(f, "List");
    auto& dependent = controlOf<ListControl>(f, "Dependent");
    struct Case {
        const char* typed;
        // The plus sign appears for 7.25 but not for 0.5 or 0. With one decimal, 7.25 first gains
        // 0.005 and then rounds from 7.255 to 7.3.
        const char* written;
    } cases[] = {{"-3", "-3.0"}, {"0.5", "0.5"}, {"0", "0.0"}, {"7.25", "+7.3"}};
    for (const Case& c : cases) {
        number.setEditText(c.typed); // each differs from the value written before it
        ASSERT_TRUE(number.isChanged()) << c.typed;
        f.printer.writes.clear();
        ASSERT_EQ(f.model->writeChangedSettings(), WriteResult::Written);
        EXPECT_EQ(f.printer.writes.at(0).at(0).second, c.written) << c.typed;
    }

    // NOTSTR: the bare text (the connection upper-cases it); a list without a write command
    // and a read-only address are never written, and keep their changes.
    text.setUserText("new name");
    pick(list, "B");
    controlOf<AddressControl>(f, "View").setAddress({1, 2, 3, 4});
    // The source in row 3 is left at A, so this change goes out under the SETA command.
    pick(dependent, "B");
    f.printer.writes.clear();
    ASSERT_EQ(f.model->writeChangedSettings(), WriteResult::Written);
    EXPECT_EQ(f.printer.writes[0], (Job{{"@PJL DEFAULT T", "new name"}, {"@PJL DEFAULT DA", "B"}}));
    EXPECT_TRUE(list.isChanged()) << "a value that was not written is no new reference";
    EXPECT_FALSE(text.isChanged());
    EXPECT_FALSE(dependent.isChanged());

    // A refused write keeps every change.
    text.setUserText("again");
    // The fake now reports failure for the write, so the reference values must stay as they were
    // and the edit can be tried again.
    f.printer.writeResult = 0;
    EXPECT_EQ(f.model->writeChangedSettings(), WriteResult::Failed);
    EXPECT_TRUE(text.isChanged());

    // A text that would end its PJL line never reaches the printer.
    f.printer.writeResult = 1;
    f.printer.writes.clear();
    // The text is set directly in the control here, not through setUserText, so the check under
    // test is the one made while the job is built. It throws before the job is handed over, which
    // is why no write is recorded at all.
    text.setWindowText("split\r\n@PJL DEFAULT X=1");
    try {
        f.model->writeChangedSettings();
        FAIL() << "a line break went into a PJL line";
    } catch (const ProgramError& e) {
        EXPECT_EQ(e.key(), "IDS_DISABLE_ST");
    }
    EXPECT_TRUE(f.printer.writes.empty());
}

TEST(VelmoraWrite, ButtonsSendCommandsAndFiles) {
    MenuFixture f;
    f.load();
    // Only this one answer is queued; the later presses go ahead on the scripted UI's default
    // answer.
    f.ui.queueMessageBoxAnswer(platform::ui::kIdCancel);
    f.model->pressButton(f.rowOf("Configuration page"));
    EXPECT_TRUE(f.printer.sent.empty());
    ASSERT_EQ(f.ui.messageBoxes().size(), 1u) << "no message after a cancelled action";
    f.model->pressButton(f.rowOf("Configuration page"));
    ASSERT_EQ(f.printer.sent.size(), 1u);
    EXPECT_EQ(f.printer.sent[0], "@PJL QORPRINTCONFIG*@PJL ECHO CONFIGURATION PAGE");
    // One question from the cancelled press, then a question and a result message from the second,
    // make three. The failed send below adds only its question, which gives four.
    ASSERT_EQ(f.ui.messageBoxes().size(), 3u);
    EXPECT_EQ(f.ui.messageBoxes()[2].text, "The configuration page is being printed.");
    f.printer.sendResult = 0;
    f.model->pressButton(f.rowOf("Configuration page"));
    ASSERT_EQ(f.printer.sent.size(), 2u);
    EXPECT_EQ(f.ui.messageBoxes().size(), 4u) << "the page is said to print after a failed send";
    f.printer.sendResult = 1;

    f.model->pressButton(f.rowOf("Test page"));
    // Commands and file contents land in the same sent list, so the test page is its third entry.
    // The nine characters compared are the escape byte and the eight that follow it, the sequence
    // that starts a PJL job.
    ASSERT_EQ(f.printer.sent.size(), 3u);
    EXPECT_EQ(f.printer.sent[2].substr(0, 9), "\x1b%-12345X");
    EXPECT_NE(f.printer.sent[2].find("Veririd Emmert test page"), std::string::npos);
}

} // namespace
} // namespace velmora::model::test
