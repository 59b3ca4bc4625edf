// Test helpers of the menu model: a printer connection that answers from tables (in the forms
// the real connection produces), the Emmert sample device's answers, UTF-16LE INI files, and a
// temp suite folder holding the sample files.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/scripted-ui.h"
#include "testsupport/temp-suite.h"
#include "velmora/model/menu-model.h"

namespace velmora::model::test {

class FakePrinter : public PrinterConnection {
public:
    bool open() override;
    int close() override;
    PortFlags getPortFlags() const override { return flags; }
    int readValue(const std::string& command, std::string& name, std::string& value,
                  int mode) override;
    int readValueList(const std::vector<std::string>& commands, std::vector<std::string>& names,
                      std::vector<std::string>& values) override;
    int readValues(const std::string& command, const std::string& entryName,
                   std::string& value) override;
    int readNamedValue(const std::string& command, const std::string& entryName,
                       std::string& value) override;
    int readVariables(std::vector<std::string>& names, std::vector<std::string>& values) override;
    int isMenuAllEnabled() override { return menuAll ? 1 : 0; }
    int writeSettings(const std::vector<std::string>& commands,
                      const std::vector<std::string>& values) override;
    int sendPjlCommand(const std::string& text) override;
    int sendFileData(const std::string& bytes) override;

    // The answers: parsed value lists and raw texts by command, named entries, variables.
    std::map<std::string, std::string> parsed;
    std::map<std::string, std::string> raw;
    std::map<std::pair<std::string, std::string>, std::string> entries;
    std::vector<std::pair<std::string, std::string>> variables;
    bool menuAll = true;
    bool opens = true;
    int writeResult = 1;
    bool storesWrites = true; // a write that succeeds changes the answers as a device would
    int sendResult = 1;       // of sendPjlCommand
    bool variablesFail = false;
    PortFlags flags = kPortFlagNetwork | kPortFlagRaw9100;

    // What happened.
    std::vector<std::string> singleReads; // commands read alone
    std::vector<std::vector<std::string>> bulkReads;
    std::vector<std::vector<std::pair<std::string, std::string>>> writes;
    std::vector<std::string> sent;
    int openCount = 0;
    int closeCount = 0;
    bool isOpen = false;
};

// The answers of the Emmert sample device (resources/velmora/emmert-devsim.json).
void loadEmmertAnswers(FakePrinter& printer);

// UTF-8 text as a UTF-16LE INI file (byte-order mark, CR LF line ends).
std::string utf16Ini(const std::string& text);

// A temp suite folder with the built sample files, a context for the Emmert build bound to the
// sample printer model and user code, a fake printer with the sample answers, scripted UI
// services, and a model.
class MenuFixture {
public:
    explicit MenuFixture(const BuildProfile& build = kBuildEmmert110);
    ~MenuFixture();

    // Writes a UTF-16LE INI file of the suite.
    void writeIni(const std::string& name, const std::string& text);
    // Replaces the sample by a menu of the test's own: TestDef.ini with the given sections (its
    // string file is TestStr.ini) and TestStr.ini with the given sections.
    void useMenu(const std::string& definition, const std::string& strings);
    // Loads the menu (the first load: the port counts as opened by start-up).
    void load();
    // The row of the item whose tree text is label; -1 when none is in the tree.
    int rowOf(const std::string& label) const;
    std::string labelOf(int row) const;
    // The tree as text: one line per row, two blanks of indent per level.
    std::string treeText() const;

    testsupport::TempSuite suite;
    testsupport::ScriptedUi ui;
    ProgramContext context;
    FakePrinter printer;
    std::unique_ptr<MenuModel> model;
};

} // namespace velmora::model::test
