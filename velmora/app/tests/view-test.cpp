// The menu tree view: the sample's tree with a widget for each control kind, in-place editing of
// a list, a number and a text with their reference values, and undoing the changes.
#include <QCheckBox>
#include <QTest>

#include "app-fixture.h"
#include "item-widgets.h"

namespace velmora::app::test {
namespace {

const QColor kChanged(200, 0, 0);
const QColor kUnchanged(120, 120, 120);

using VelmoraView = AppFixture;

// The widget class of each control kind the sample's items show.
TEST_F(VelmoraView, TheSampleTreeShowsEveryControlKind) {
    ASSERT_TRUE(start(directLine()));
    QStringList groups;
    for (int i = 0; i < view()->topLevelItemCount(); ++i) {
        groups << view()->topLevelItem(i)->text(0);
    }
    EXPECT_EQ(groups, QStringList({"Paper", "Network", "Supplies", "Energy saving", "User"}));
    EXPECT_FALSE(view()->topLevelItem(0)->isExpanded()) << "the tree starts collapsed";

    struct Case {
        const char* item;
        const char* label;
        std::function<bool(QWidget*)> editorIs;
    } cases[] = {
        {"Paper size", "A4", [](QWidget* w) { return qobject_cast<MenuComboBox*>(w); }},
        {"Copies", "1", [](QWidget* w) { return qobject_cast<NumSpinEdit*>(w); }},
        {"Media type", "Plain paper", [](QWidget* w) { return qobject_cast<MenuComboBox*>(w); }},
        {"Media weight (g/m2)", "75", [](QWidget* w) { return qobject_cast<NumSpinEdit*>(w); }},
        {"Tray 1 paper size", "A5", [](QWidget* w) { return qobject_cast<MenuComboBox*>(w); }},
        {"Node name", "Front desk", [](QWidget* w) { return qobject_cast<EditEx*>(w); }},
        {"IP address", "192.0.2.5",
         [](QWidget* w) {
             auto* edit = qobject_cast<IpAddressEdit*>(w);
             return edit && edit->isReadOnly() && edit->isEnabled();
         }},
        {"Gateway", "192.0.2.1",
         [](QWidget* w) {
             auto* edit = qobject_cast<IpAddressEdit*>(w);
             return edit && !edit->isReadOnly() && edit->isEnabled();
         }},
        {"Network mode", "ECO", [](QWidget* w) { return w == nullptr; }},
        {"Sleep after (minutes)", "15",
         [](QWidget* w) { return qobject_cast<NumSpinEditWithCheck*>(w); }},
        {"User type", "Office", [](QWidget* w) { return qobject_cast<MenuComboBox*>(w); }},
        {"Configuration page", "<none>", [](QWidget* w) { return qobject_cast<ButtonEx*>(w); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(labelText(c.item), c.label) << c.item;
        QWidget* editor = select(c.item);
        EXPECT_TRUE(c.editorIs(editor)) << c.item;
        if (editor) {
            // The selected row shows its editor in place of its label.
            EXPECT_TRUE(editor->isVisibleTo(view())) << c.item;
            if (StaticTextEx* label = view()->labelOf(rowOf(c.item))) {
                EXPECT_FALSE(label->isVisibleTo(view())) << c.item;
            }
        }
    }
    // The toner is drawn as a bar in the item's colour.
    auto* toner = qobject_cast<StaticGraph*>(view()->labelOf(rowOf("Cyan toner")));
    ASSERT_NE(toner, nullptr);
    EXPECT_EQ(toner->value(), menuModel().table().getLabelAt(rowOf("Cyan toner"))->graphValue);
    EXPECT_GT(toner->value(), 0);
    EXPECT_EQ(S(toner->text()), "75 % used");
    // The editors sit in the row's value column: the combo box offers the device's options.
    auto* paper = qobject_cast<MenuComboBox*>(select("Paper size"));
    ASSERT_NE(paper, nullptr);
    EXPECT_EQ(paper->count(), 4);
    EXPECT_EQ(paper->currentText(), "A4");
    EXPECT_GE(paper->width(), paper->requiredWidth());
    EXPECT_EQ(view()->shownRow(), rowOf("Paper size"));
    // A group row shows no editor; the label of the item left comes back.
    view()->setCurrentItem(view()->topLevelItem(1));
    EXPECT_EQ(view()->shownRow(), -1);
    EXPECT_TRUE(view()->labelOf(rowOf("Paper size"))->isVisibleTo(view()));
}

TEST_F(VelmoraView, ListNumberAndTextEditedInPlaceAndUndone) {
    ASSERT_TRUE(start(directLine()));
    // A list: the next entry chosen with the keyboard; leaving the row with the keyboard shows
    // the new value in the changed colour.
    auto* paper = qobject_cast<MenuComboBox*>(select("Paper size"));
    ASSERT_NE(paper, nullptr);
    paper->setFocus();
    QTest::keyClick(paper, Qt::Key_Down);
    EXPECT_EQ(paper->currentText(), "Legal");
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_Down);
    EXPECT_EQ(view()->shownRow(), rowOf("Copies"));
    EXPECT_EQ(labelText("Paper size"), "Legal");
    EXPECT_EQ(view()->labelOf(rowOf("Paper size"))->textColor(), kChanged);

    // A number: Return moves into the editor; typed digits, the spin keys, Escape back out.
    QTest::keyClick(view(), Qt::Key_Return);
    auto* copies = qobject_cast<NumSpinEdit*>(view()->editorOf(rowOf("Copies")));
    ASSERT_NE(copies, nullptr);
    copies->selectAll();
    QTest::keyClicks(copies, "2x5");
    EXPECT_EQ(copies->text(), "25");
    QTest::keyClick(copies, Qt::Key_Up);
    EXPECT_EQ(copies->text(), "26");
    QTest::keyClick(copies, Qt::Key_PageDown);
    EXPECT_EQ(copies->text(), "16");
    QTest::keyClick(copies, Qt::Key_Escape);
    select("Node name");
    EXPECT_EQ(labelText("Copies"), "16");
    EXPECT_EQ(view()->labelOf(rowOf("Copies"))->textColor(), kChanged);

    // A text: a refused character brings the warning and the last accepted text back.
    auto* node = qobject_cast<EditEx*>(view()->editorOf(rowOf("Node name")));
    ASSERT_NE(node, nullptr);
    node->setFocus();
    node->end(false);
    QTest::keyClicks(node, ",");
    EXPECT_EQ(node->text(), "Front desk");
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(shownBoxes()[0], "Error|" + text("IDS_DISABLE_ST"));
    EXPECT_EQ(ui.messageBoxes()[0].style, platform::ui::kMbOk | platform::ui::kMbIconWarning);
    QTest::keyClicks(node, " 2");
    select("Gateway");
    EXPECT_EQ(labelText("Node name"), "Front desk 2");
    EXPECT_TRUE(menuModel().isAnyValueChanged());

    // Undo: every label shows its reference value again, unchanged.
    frame()->commandAction(MainFrame::Command::Reset)->trigger();
    EXPECT_FALSE(menuModel().isAnyValueChanged());
    for (const auto& [item, value] : {std::pair{"Paper size", "A4"}, std::pair{"Copies", "1"},
                                      std::pair{"Node name", "Front desk"}}) {
        EXPECT_EQ(labelText(item), value) << item;
        EXPECT_EQ(view()->labelOf(rowOf(item))->textColor(), kUnchanged) << item;
    }
    EXPECT_EQ(paper->currentText(), "A4");
    EXPECT_EQ(node->text(), "Front desk");
}

TEST_F(VelmoraView, NumberWithOffBoxAndPassword) {
    ASSERT_TRUE(start(directLine()));
    auto* sleep = qobject_cast<NumSpinEditWithCheck*>(select("Sleep after (minutes)"));
    ASSERT_NE(sleep, nullptr);
    EXPECT_EQ(sleep->box()->text(), "Off");
    QTest::mouseClick(sleep->box(), Qt::LeftButton, {}, QPoint(4, sleep->box()->height() / 2));
    EXPECT_TRUE(sleep->box()->isChecked());
    EXPECT_FALSE(sleep->spin()->isEnabled());
    select("User type");
    EXPECT_EQ(labelText("Sleep after (minutes)"), "Off");
    EXPECT_EQ(view()->labelOf(rowOf("Sleep after (minutes)"))->textColor(), kChanged);
    frame()->commandAction(MainFrame::Command::Reset)->trigger();
    EXPECT_FALSE(sleep->box()->isChecked());
    EXPECT_EQ(labelText("Sleep after (minutes)"), "15");
}

// A list that chooses other items' commands and options: the view follows what the choice
// re-reads and refills, and a write-and-reload choice asks first.
TEST_F(VelmoraView, AnInfluencingListAndItsDependents) {
    ASSERT_TRUE(start(directLine()));
    auto* media = qobject_cast<MenuComboBox*>(select("Media type"));
    ASSERT_NE(media, nullptr);
    auto choose = [&](const char* text) {
        const int index = media->findText(text);
        ASSERT_GE(index, 0);
        media->setCurrentIndex(index);
        emit media->activated(index);
    };
    // Cancelled: the previous entry comes back, and so do the items it chooses.
    ui.queueMessageBoxAnswer(platform::ui::kIdCancel);
    choose("Thick paper");
    EXPECT_EQ(shownBoxes(), std::vector<std::string>{"Emmert|" + text("IDS_MSG_SETANDRELOAD")});
    EXPECT_EQ(media->currentText(), "Plain paper");
    EXPECT_EQ(labelText("Media weight (g/m2)"), "75");
    auto* binding = qobject_cast<MenuComboBox*>(view()->editorOf(rowOf("Binding edge")));
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->count(), 2);

    // Confirmed: written at once and read again; the thick paper's weight and binding edges.
    choose("Thick paper");
    EXPECT_EQ(devsim().state()["menu"]["qorVariables"][0]["value"], "THICK");
    EXPECT_FALSE(menuModel().isAnyValueChanged());
    EXPECT_EQ(labelText("Media weight (g/m2)"), "120.5");
    EXPECT_EQ(binding->count(), 1);
    EXPECT_EQ(binding->itemText(0), "Long edge");
    select("Media weight (g/m2)");
    EXPECT_EQ(labelText("Media type"), "Thick paper");
}

TEST_F(VelmoraView, TheOlderBuildsWarnInAPlainBox) {
    // The Bressel build (100 series) reads the same sample under its own model file name.
    suite.link("MenuInitBressel.INI",
               testsupport::TempSuite::builtSuiteDir() / "MenuInitEmmert.INI");
    ASSERT_TRUE(start(directLine(), model::kBuildBressel100));
    auto* node = qobject_cast<EditEx*>(select("Node name"));
    ASSERT_NE(node, nullptr);
    QTest::keyClicks(node, ";");
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(shownBoxes()[0], "Emmert - " + devsim().portName() + "|" + text("IDS_DISABLE_ST"));
    EXPECT_EQ(ui.messageBoxes()[0].style, platform::ui::kMbOk);
}

} // namespace
} // namespace velmora::app::test
