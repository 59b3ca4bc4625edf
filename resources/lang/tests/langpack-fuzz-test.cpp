// langpack's fuzz entry point driven with fixed seeds: string tables and templates as the
// sources hold them, cut short, changed and extended at random.
#include <gtest/gtest.h>

#include <stdexcept>

#include "langpack-fuzz-target.h"
#include "langpack-sources.h"
#include "testsupport/fuzz-driver.h"

namespace {

TEST(LangpackFuzz, FixedSeeds) {
    testsupport::FuzzCorpus corpus;
    corpus.seeds = {
        "# comment\n150 EmailAddressListPage \"E-mail Address List - Page %d of %d\"\r\n"
        "  151\t\"tab\\tquote\\\" back\\\\slash\\n\"\n3002 Warning \"W\xC3\xA4rning\"\n",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ui version=\"4.0\">\n"
        " <widget class=\"QDialog\" name=\"page\">\n"
        "  <widget class=\"QPushButton\" name=\"okButton\">\n"
        "   <property name=\"ctrlId\" stdset=\"0\">\n    <number>1</number>\n   </property>\n"
        "  </widget>\n"
        "  <widget class=\"QLineEdit\" name=\"edit\">\n"
        "   <property name=\"ctrlId\" stdset=\"0\"><number>1050</number></property>\n"
        "  </widget>\n </widget>\n</ui>\n",
    };
    corpus.fragments = {"\"",
                        "\\",
                        "\\n",
                        "#",
                        " ",
                        "<widget class=\"QLabel\" name=\"l\">",
                        "</widget>",
                        "<property name=\"ctrlId\">",
                        "<number>7</number>",
                        "</property>",
                        "65536"};
    corpus.corpusName = "langpack_fuzzer";
    EXPECT_EQ(testsupport::driveFuzzEntry(langpack_fuzz::check, corpus), "");
}

// A layout of a class the template builder cannot make stops the build: the programs' builder
// once went on with the missing layout and ended the program that opened the page.
TEST(LangpackFuzz, ATemplateWithALayoutTheBuilderCannotMakeIsRefused) {
    auto page = [](const std::string& layout) {
        return "<ui><widget class=\"QWidget\" name=\"w\">\n<layout class=\"" + layout +
               "\" name=\"l\"/></widget></ui>";
    };
    for (const char* known :
         {"QGridLayout", "QHBoxLayout", "QVBoxLayout", "QFormLayout", "QStackedLayout"}) {
        EXPECT_NO_THROW(langpack::readDialog(page(known), "150-page.ui", 0x409)) << known;
    }
    for (const char* unknown : {"QVBoxLayoUt", "", "QBoxLayout"}) {
        try {
            langpack::readDialog(page(unknown), "150-page.ui", 0x409);
            ADD_FAILURE() << unknown << " taken";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("150-page.ui:2: layout class", 0), 0u)
                << e.what();
        }
    }
}

// The programs find a control's widget by its name: a control whose widget has no name, or one
// another widget has, or a widget with two ids, stops the build (two buttons of one name once
// both reported the first's id).
TEST(LangpackFuzz, AControlWithoutANameOfItsOwnIsRefused) {
    auto page = [](const std::string& first, const std::string& second) {
        return "<ui><widget class=\"QDialog\" name=\"d\">\n"
               "<widget class=\"QPushButton\" name=\"" +
               first +
               "\"><property name=\"ctrlId\"><number>1</number></property></widget>\n"
               "<widget class=\"QPushButton\" name=\"" +
               second +
               "\"><property name=\"ctrlId\"><number>2</number></property></widget>\n"
               "</widget></ui>";
    };
    EXPECT_EQ(langpack::readDialog(page("ok", "cancel"), "150-page.ui", 0x409).controls.size(), 2u);
    try {
        langpack::readDialog("<ui><widget class=\"QDialog\" name=\"d\">\n"
                             "<widget class=\"QLabel\" name=\"l\">"
                             "<property name=\"ctrlId\"><number>1</number></property>\n"
                             "<property name=\"ctrlId\"><number>2</number></property>"
                             "</widget></widget></ui>",
                             "150-page.ui", 0x409);
        ADD_FAILURE() << "a widget with two ids taken";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "150-page.ui:3: the widget with ctrlId 2 has another ctrlId already");
    }
    const struct {
        std::string first, second, says;
    } cases[] = {
        {"ok", "ok", "150-page.ui:2: the widget with ctrlId 1 has no name of its own"},
        {"d", "cancel", "150-page.ui:2: the widget with ctrlId 1 has no name of its own"},
        {"ok", "", "150-page.ui:3: the widget with ctrlId 2 has no name of its own"},
    };
    for (const auto& c : cases) {
        try {
            langpack::readDialog(page(c.first, c.second), "150-page.ui", 0x409);
            ADD_FAILURE() << c.says;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), c.says);
        }
    }
}

} // namespace
