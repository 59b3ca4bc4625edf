// Test helpers of the menu model.
#include "menu-fixture.h"

#include <functional>

#include "platform/os/codepage.h"
#include "velmora/model/text.h"

namespace velmora::model::test {

// Lets the menu model run without a device or a screen. FakePrinter answers requests from tables
// keyed by the command text and logs what it was asked, and an accepted write can change those
// tables so that a later read sees it. MenuFixture joins it to a test UI, a context and a
// MenuModel. A test may replace files or answers first, then calls load(), and reads the outcome
// through the row, label and tree helpers.
bool FakePrinter::open() {
    ++openCount;
    isOpen = opens;
    return opens;
}

int FakePrinter::close() {
    ++closeCount;
    isOpen = false;
    return 1;
}

// A command without '@' is refused with 0 and not logged. An unknown command still succeeds, with
// an empty value, so a test sees a missing answer as empty text and not as a failed read.
int FakePrinter::readValue(const std::string& command, std::string& name, std::string& value,
                           int mode) {
    if (command.find('@') == std::string::npos) {
        return 0;
    }
    singleReads.push_back(command);
    const auto& table = mode == kReadRaw ? raw : parsed;
    auto found = table.find(command);
    value = found == table.end() ? std::string() : found->second;
    (void)name;
    return 1;
}

// Appends one name and one value for each command, found or not, so the answers keep the order of
// the commands. The whole request is one entry in bulkReads and does not show up in singleReads.
int FakePrinter::readValueList(const std::vector<std::string>& commands,
                               std::vector<std::string>& names, std::vector<std::string>& values) {
    bulkReads.push_back(commands);
    for (const std::string& command : commands) {
        auto found = parsed.find(command);
        names.push_back("");
        values.push_back(found == parsed.end() ? std::string() : found->second);
    }
    return 1;
}

int FakePrinter::readValues(const std::string& command, const std::string& entryName,
                            std::string& value) {
    // Only the command is logged, without the entry name, so reads of two entries of one command
    // look alike in the log.
    singleReads.push_back(command);
    auto found = entries.find({command, entryName});
    value = found == entries.end() ? std::string() : found->second;
    return 1;
}

int FakePrinter::readNamedValue(const std::string& command, const std::string& entryName,
                                std::string& value) {
    return readValues(command, entryName, value);
}

int FakePrinter::readVariables(std::vector<std::string>& names, std::vector<std::string>& values) {
    // Leaves before touching the lists, so a failed read adds nothing to them.
    if (variablesFail) {
        return 0;
    }
    // An empty pair comes first, so with empty lists passed in the first real variable is at index
    // 1.
    names.push_back("");
    values.push_back("");
    for (const auto& [name, value] : variables) {
        names.push_back(name);
        values.push_back(value);
    }
    return 1;
}

namespace {

// The answer with its first comma-separated value (the current one) replaced.
std::string withCurrent(const std::string& answer, const std::string& value) {
    // For "A4,LETTER,LEGAL,A5" and LETTER this gives "LETTER,LETTER,LEGAL,A5": the choices after
    // the first comma stay. An answer without a comma is replaced whole.
    const size_t comma = answer.find(',');
    return value + (comma == std::string::npos ? std::string() : answer.substr(comma));
}

} // namespace

int FakePrinter::writeSettings(const std::vector<std::string>& commands,
                               const std::vector<std::string>& values) {
    std::vector<std::pair<std::string, std::string>> job;
    for (size_t i = 0; i < commands.size(); ++i) {
        // textAt throws if there are fewer values than commands, so a job with unmatched pairs is
        // never recorded.
        job.emplace_back(textAt(commands, i), textAt(values, i));
    }
    if (writeResult && storesWrites) {
        // As a device keeps a setting: the name after the command word, read back by every
        // query and variable of that name; a bare value in capitals, a number without its sign.
        for (auto [command, value] : job) {
            // "@PJL DEFAULT QORMEDIATYPE" gives QORMEDIATYPE. Without a space rfind gives npos,
            // and adding 1 wraps to 0, so the whole command is the name. The loop works on copies,
            // which keeps the recorded job as it was sent.
            const std::string name = command.substr(command.rfind(' ') + 1);
            if (!value.empty() && value.front() == '+') {
                value.erase(0, 1);
            }
            // The test for empty text must come first, as front() needs at least one character.
            // Quoted text keeps its case.
            if (value.empty() || value.front() != '"') {
                value = toUpperText(value);
            }
            // A user type is set by its number and read back by its name.
            if (value.rfind("USERTYPE", 0) == 0) {
                // USERTYPE has eight characters, so substr(8) is the number: USERTYPE2 looks up
                // QORUSERTYPENAME2 and becomes Office. With no such name the value stays as it is.
                const auto typeName =
                    parsed.find("@PJL DINQUIRE QORUSERTYPENAME" + value.substr(8));
                value = typeName == parsed.end() ? value : typeName->second;
            }
            for (auto* table : {&parsed, &raw}) {
                // The name must be the whole last word of the query, with a space before it: SIZE
                // does not match a query ending in QORTRAY1SIZE. The length is compared first so
                // that the subtractions cannot wrap below zero.
                for (auto& [query, answer] : *table) {
                    if (query.size() > name.size() &&
                        query.compare(query.size() - name.size(), name.size(), name) == 0 &&
                        query[query.size() - name.size() - 1] == ' ') {
                        answer = withCurrent(answer, value);
                    }
                }
            }
            for (auto& [variable, answer] : variables) {
                if (variable == name) {
                    answer = withCurrent(answer, value);
                }
            }
        }
    }
    // Recorded whatever writeResult says, so a test can also see what a failed write tried to
    // send.
    writes.push_back(std::move(job));
    return writeResult;
}

int FakePrinter::sendPjlCommand(const std::string& text) {
    // Commands and file data share one log, which keeps their order relative to each other.
    sent.push_back(text);
    return sendResult;
}

int FakePrinter::sendFileData(const std::string& bytes) {
    sent.push_back(bytes);
    return 1;
}

void loadEmmertAnswers(FakePrinter& p) {
    // The current value comes first in an answer. What follows is the choices of a list, or the
    // smallest and largest number: "75,60,90" is 75 within 60 to 90.
    p.variables = {{"PAPER", "A4,LETTER,LEGAL,A5"},
                   {"COPIES", "1,999"},
                   {"QORTONERSAVE", "OFF,ON"},
                   {"QORMEDIATYPE", "PLAIN,THICK,LABEL"},
                   {"QORPANELLOCK", "OFF,ON"}};
    p.parsed = {
        {"@PJL DINQUIRE QORPAPERMENU", "ENABLE"},
        {"@PJL DINQUIRE QORSUPPLYMENU", "ENABLE"},
        {"@PJL DINQUIRE QORNODENAME", "\"Front desk\""},
        {"@PJL DINQUIRE QORIPADDRESS", "\"192.0.2.5\""},
        {"@PJL DINQUIRE QORGATEWAY", "\"192.0.2.1\""},
        {"@PJL DINQUIRE QORTONERTOTAL", "1000"},
        {"@PJL DINQUIRE QORTONERREST", "250"},
        {"@PJL DINQUIRE QORPAGECOUNT", "1234"},
        {"@PJL DINQUIRE QORDOTCOUNT", "12500"},
        {"@PJL DINQUIRE QORFUSERUNIT", "NOTINSTALLED"},
        {"@PJL DINQUIRE QORFUSERLIFE", "80"},
        {"@PJL DINQUIRE QORTRAY1SIZE", "A5"},
        {"@PJL DINQUIRE QORSMTPPASSWORD", "\"mailpass\""},
        {"@PJL DINQUIRE QORUSERTYPENAME1", "Guest"},
        {"@PJL DINQUIRE QORUSERTYPENAME2", "Office"},
        {"@PJL DINQUIRE QORUSERTYPENAME3", "Service"},
        {"@PJL INFO QORWEIGHTPLAIN", "75,60,90"},
        {"@PJL INFO QORWEIGHTTHICK", "120.5,91,160"},
        {"@PJL INFO QORBINDINGPLAIN", "LONG,SHORT"},
        {"@PJL INFO QORBINDINGTHICK", "LONG"},
        {"@PJL INFO QORTRAYSOURCE", "TRAY1,AUTO,MANUAL"},
        {"@PJL INFO QORTRAY1SIZES", "A4,LETTER,A5"},
        {"@PJL INFO QORDRUM", "OK,REPLACE"},
        {"@PJL INFO QORSLEEP", "15,1,240"},
        {"@PJL INFO QORUSERTYPE", "Office,Guest,Service"},
    };
    // Found only by reads in kReadRaw mode; they keep their line breaks, unlike the
    // comma-separated answers above.
    p.raw = {
        {"@PJL INFO QORNETSTATUS", "SPEED=FAST\r\nMODE=ECO\r\n"},
        {"@PJL INFO QORREVISION", "FW=2.10\r\n"},
    };
    p.entries = {{{"@PJL INFO QORLINK", "SPEED"}, "100"}};
}

std::string utf16Ini(const std::string& text) {
    std::string lines;
    for (char c : text) {
        // Expects bare \n in the text: an \r\n passed in would come out as \r\r\n.
        if (c == '\n') {
            lines += "\r\n";
        } else {
            lines.push_back(c);
        }
    }
    // value() has no fallback, so the text has to be convertible; the fuzz check tests for valid
    // UTF-8 before it comes here.
    const std::u16string units = platform::os::toUtf16(lines).value();
    std::string bytes("\xFF\xFE", 2);
    for (char16_t u : units) {
        // Low byte first, whatever the byte order of the host: é, U+00E9, becomes E9 00.
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    return bytes;
}

MenuFixture::MenuFixture(const BuildProfile& build) : context(build) {
    platform::ui::install(&ui);
    context.info().setPrinterModel("Veririd Emmert MFP");
    context.info().setPrinterName("Office MFP");
    context.info().setUserCode("USER01");
    loadEmmertAnswers(printer);
    // Built last, when the context and the printer's answers it is given are already filled in.
    model = std::make_unique<MenuModel>(context, printer);
}

MenuFixture::~MenuFixture() {
    // The installed pointer leads to a member, so it is withdrawn here, before the members are
    // destroyed.
    platform::ui::install(nullptr);
}

void MenuFixture::writeIni(const std::string& name, const std::string& text) {
    suite.writeFile(name, utf16Ini(text));
}

void MenuFixture::useMenu(const std::string& definition, const std::string& strings) {
    // The fixture's printer model is not in this list, so DEFAULT leads to TestDef.ini. The
    // caller's text follows the fixed lines directly: strings placed before a first header of
    // their own still belong to [STRING].
    writeIni("MenuInitEmmert.INI", "[LIST]\nDEFAULT=TestDef.ini\n[PORT]\n9100=1\n[OPT]\n");
    writeIni("TestDef.ini", "[DEFINITIONFILE]\nSTRDEFAULT=TestStr.ini\n" + definition);
    writeIni("TestStr.ini", "[STRING]\nIDS_TITLE_MAIN=Test\nIDS_CHECK_OFF=Off\n" + strings);
}

void MenuFixture::load() {
    // Set directly and not through open(), so openCount counts only what the model opens itself.
    printer.isOpen = true;
    model->initMenuView();
}

int MenuFixture::rowOf(const std::string& label) const {
    const ItemTable& table = model->table();
    for (int i = 0; i < table.getCount(); ++i) {
        // Rows outside the tree are passed over even if their text matches, and of equal labels
        // the first row wins.
        if (model->inTree(i) && table.getLabelText(i) == label) {
            return i;
        }
    }
    return -1;
}

std::string MenuFixture::labelOf(int row) const {
    // Takes the -1 of rowOf, so labelOf(rowOf(...)) on a missing item gives a readable mismatch
    // instead of a bad index.
    const ItemLabel* label = row < 0 ? nullptr : model->table().getLabelAt(row);
    return label ? label->text : "<no label>";
}

std::string MenuFixture::treeText() const {
    std::string out;
    const MenuTree& tree = model->tree();
    // A std::function held by reference lets the lambda call itself. Each level indents by two
    // spaces, so a list inside a group prints as "Group\n  List\n".
    std::function<void(TreeHandle, int)> walk = [&](TreeHandle parent, int depth) {
        for (TreeHandle child : tree.getChildren(parent)) {
            out += std::string(static_cast<size_t>(depth) * 2, ' ') + tree.getText(child) + "\n";
            walk(child, depth + 1);
        }
    };
    walk(kTreeRoot, 0);
    return out;
}

} // namespace velmora::model::test
