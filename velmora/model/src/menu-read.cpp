// Reading every menu value from the device: the variable list, one job with the read commands of
// all plain items, then the items that need a reading of their own.
#include "platform/os/log.h"
#include "velmora/model/menu-model.h"
#include "velmora/model/text.h"

namespace velmora::model {

namespace {

// Separates two kinds of read command. One with "@" is sent to the device as a command; one
// without it is a plain name, looked up in the variable list.
bool holdsAt(const std::string& command) {
    return command.find('@') != std::string::npos;
}

// Element k of an answer list, or the empty text past its end.
std::string answerAt(const std::vector<std::string>& answers, size_t k) {
    return k < answers.size() ? answers[k] : std::string();
}

} // namespace

// Fills the caller's vector with one entry per key, in key order, and returns that same vector.
// Without keys there is no exchange with the device.
std::vector<std::string>& MenuModel::readUserTypeList(std::vector<std::string>& names) {
    names.clear();
    const std::vector<std::string> keys = m_menuIni.getKeyList("USERTYPE");
    if (keys.empty()) {
        return names;
    }
    std::vector<std::string> commands;
    for (const std::string& key : keys) {
        commands.push_back(m_menuIni.getString("USERTYPE", key));
    }
    std::vector<std::string> answerNames, answers;
    m_printer.readValueList(commands, answerNames, answers);
    // Counts by command, not by answer: if the device returns fewer answers, the missing ones
    // become empty texts and entry k still belongs to key k.
    for (size_t k = 0; k < commands.size(); ++k) {
        names.push_back(answerAt(answers, k));
    }
    return names;
}

// The steps in this order are the exchanges with the device of a load: the variable list, the
// user types, the judge commands while the bulk job is gathered, the bulk job, then the items
// read by themselves.
void MenuModel::readAllValues() {
    std::vector<std::string> names, values;
    readDeviceVariables(names, values);
    readUserTypeList(m_userTypes);
    const std::vector<std::string> commands = gatherBulkCommands();
    std::vector<std::string> answerNames, answers;
    // An empty job is not sent. The answers then stay empty, and applyBulkAnswers has no command
    // to walk.
    if (!commands.empty()) {
        m_printer.readValueList(commands, answerNames, answers);
    }
    // The values that came with the list and the bulk job go in first, because the items read by
    // themselves can choose their command by the value of a list filled here.
    applyVariableValues(names, values);
    applyBulkAnswers(commands, answers);
    readItemsOnTheirOwn();
}

void MenuModel::readDeviceVariables(std::vector<std::string>& names,
                                    std::vector<std::string>& values) {
    ModelFile init(m_context);
    // With the option set to "1" the device is not asked and both vectors stay empty, which later
    // steps accept. Otherwise a failed read ends the whole load with an error.
    if (init.getOption("NOTVARIABLE") != "1" && !m_printer.readVariables(names, values)) {
        throw ProgramError("IDS_READFALSE");
    }
}

// Collects the bulk job in table order. The order matters, because applyBulkAnswers pairs command
// k with answer k. The judge commands are sent at once, as exchanges of their own, and do not
// enter the job.
std::vector<std::string> MenuModel::gatherBulkCommands() {
    std::vector<std::string> commands;
    for (int i = 0; i < m_table.getCount(); ++i) {
        if (!inTree(i)) {
            continue;
        }
        const std::string section = std::to_string(i);
        const ItemRow& row = m_table.row(i);
        if (row.ctrlType != CTRLTYPE_BUTTON) {
            addBulkCommands(row, section, commands);
        }
        const std::string disabledBy = m_menuIni.getBDisSet(section);
        if (!disabledBy.empty()) {
            std::string name, answer;
            m_printer.readValue(m_menuIni.getBJudgeCom(section), name, answer, kReadParsed);
            // An answer equal to the disabling value, or one that marks a missing value, takes the
            // item out: with a disabling value of "0", the answer "0" removes it. Commands already
            // gathered for it stay in the job, so the pairing with the answers is not disturbed.
            if (answer == disabledBy || isNoValueMark(answer)) {
                deleteTreeRow(row.treeItem);
            }
        }
    }
    return commands;
}

void MenuModel::addBulkCommands(const ItemRow& row, const std::string& section,
                                std::vector<std::string>& commands) const {
    // Items with one of these settings, or with an influence source, are held back here because
    // readItemsOnTheirOwn deals with them.
    if (holdsAt(row.getCommand) && m_menuIni.getBin(section).empty() &&
        m_menuIni.getGetOption(section).empty() && m_menuIni.getSubject(section).empty() &&
        row.influenceSource == 0) {
        const size_t star = row.getCommand.find('*');
        if (star == std::string::npos) {
            commands.push_back(row.getCommand);
        } else {
            // Both halves go in side by side, and applyBulkAnswer counts on that. "@A*@B" becomes
            // "@A" at position k and "@B" at k + 1.
            commands.push_back(row.getCommand.substr(0, star));
            commands.push_back(row.getCommand.substr(star + 1));
        }
    }
    // After a single read command this one comes directly behind it, which is where
    // applyBulkAnswer looks for the current value.
    if (!row.getValue.empty()) {
        commands.push_back(row.getValue);
    }
}

// Maps a read command to the rows that use it, with the row numbers ascending because the table is
// walked from the start. Rows without a read command are filed under the empty text.
MenuModel::RowsByCommand MenuModel::rowsByCommand(bool plainNamesOnly) const {
    RowsByCommand rows;
    for (int i = 0; i < m_table.getCount(); ++i) {
        const std::string& command = m_table.row(i).getCommand;
        if (!plainNamesOnly || !holdsAt(command)) {
            rows[command].push_back(i);
        }
    }
    return rows;
}

void MenuModel::applyVariableValues(const std::vector<std::string>& names,
                                    const std::vector<std::string>& values) {
    // Each name goes to the first item in the tree that reads it, found among the items with
    // that read command (applying a value can take items out of the tree).
    const RowsByCommand byName = rowsByCommand(true);
    for (size_t l = 0; l < names.size(); ++l) {
        const std::string& name = names[l];
        // An empty name must not be looked up: it would match the rows that have no read command.
        auto candidates = name.empty() ? byName.end() : byName.find(name);
        if (candidates == byName.end()) {
            continue;
        }
        for (int i : candidates->second) {
            if (!inTree(i)) {
                continue;
            }
            const ItemRow& row = m_table.row(i);
            const std::string& value = textAt(values, l);
            // An item that also has a command for its current value gets the variable's value in
            // both places; for others the current value stays empty.
            applyItemValue(i, value, "", "", row.getValue.empty() ? "" : value, 0);
            // One name fills one item. Further rows with the same read command do not get this
            // value.
            break;
        }
    }
}

void MenuModel::applyBulkAnswers(const std::vector<std::string>& commands,
                                 const std::vector<std::string>& answers) {
    BulkRows rows;
    rows.byCommand = rowsByCommand(false);
    // Rows with two joined commands are listed apart, because a lookup by one half would not find
    // them in the map.
    for (int i = 0; i < m_table.getCount(); ++i) {
        if (m_table.row(i).getCommand.find('*') != std::string::npos) {
            rows.twoCommands.push_back(i);
        }
    }
    for (size_t k = 0; k < commands.size(); ++k) {
        // Skips the answer that was used together with this one. If "@A" stands at position 4 and
        // its item also took answer 5, the result is 1 and the loop goes on at 6.
        k += applyBulkAnswer(rows, commands[k], answers, k);
    }
}

size_t MenuModel::applyBulkAnswer(const BulkRows& rows, const std::string& command,
                                  const std::vector<std::string>& answers, size_t k) {
    // The items that can take the answer, in table order: those whose read command is the
    // command, and those of two commands joined by "*" whose text holds it.
    static const std::vector<int> kNone;
    auto exact = rows.byCommand.find(command);
    const std::vector<int>& same = exact == rows.byCommand.end() ? kNone : exact->second;
    std::vector<int> candidates;
    candidates.reserve(same.size());
    auto s = same.begin();
    // Merges two ascending lists into one. With 2 and 7 under the exact command and 5 among the
    // joined ones, the candidates are 2, 5, 7.
    for (int i : rows.twoCommands) {
        if (m_table.row(i).getCommand.find(command) == std::string::npos) {
            continue;
        }
        for (; s != same.end() && *s < i; ++s) {
            candidates.push_back(*s);
        }
        // A row that stands in both lists is entered once.
        if (s != same.end() && *s == i) {
            ++s;
        }
        candidates.push_back(i);
    }
    candidates.insert(candidates.end(), s, same.end());
    // The first candidate that can use the answer takes it and ends the search; rows that cannot
    // are passed over.
    for (int i : candidates) {
        if (!inTree(i)) {
            continue;
        }
        const ItemRow& row = m_table.row(i);
        // A row without a control has no value to fill, but the answer "DISABLE" to its own
        // command removes it with everything below it. The search then goes on, so the same answer
        // can still reach another row.
        if (row.ctrlType == CTRLTYPE_NONE) {
            if (row.getCommand == command && answerAt(answers, k) == "DISABLE") {
                deleteTreeRow(row.treeItem);
            }
            continue;
        }
        if (row.ctrlType == CTRLTYPE_BUTTON) {
            continue;
        }
        std::string list, number1, number2, current;
        size_t taken = 0;
        if (row.getCommand.find('*') != std::string::npos &&
            row.getCommand.find(command) != std::string::npos) {
            // The two halves were gathered next to each other, so their answers are neighbours as
            // well.
            number1 = answerAt(answers, k);
            number2 = answerAt(answers, k + 1);
            taken = 1;
        } else if (row.getCommand == command) {
            list = answerAt(answers, k);
            if (!row.getValue.empty()) {
                current = answerAt(answers, k + 1);
                taken = 1;
            }
        } else {
            continue;
        }
        // An empty first answer is not applied, yet the count is still returned, so the commands
        // and answers after it stay in step.
        if (!number1.empty() || !list.empty()) {
            applyItemValue(i, list, number1, number2, current, 0);
        }
        return taken;
    }
    return 0;
}

// Handles the items that could not share the bulk job, in table order. Each step tests again
// whether the row is in the tree, because a step before it may have removed the row.
void MenuModel::readItemsOnTheirOwn() {
    // Holds the last command sent and its answer across the rows, so a following item with the
    // same command can do without an exchange.
    LastRead last;
    for (int i = 0; i < m_table.getCount(); ++i) {
        const std::string section = std::to_string(i);
        const ItemRow& row = m_table.row(i);
        // The row's value is used to refill the list it names. -1 means that it names none.
        if (row.ctrlInfl != -1 && inTree(i) && row.control) {
            updateDependentItems(selectedValueOf(i), row.ctrlInfl);
        }
        if (!m_menuIni.getBin(section).empty() && inTree(i)) {
            readBinItem(i, last);
        }
        if (!m_menuIni.getGetOption(section).empty() && inTree(i)) {
            readOptionItem(i, last);
        }
        const int source = row.influenceSource;
        // A source of 0 stands for no influence, as in addBulkCommands. The upper bound keeps a
        // number from the definition file from reaching past the table.
        if (source > 0 && source < m_table.getCount() &&
            m_table.getCtrlTypeAt(source) == CTRLTYPE_LIST_INFLUENCE && inTree(i)) {
            readInfluencedItem(i, source, last);
        }
        const std::string subject = m_menuIni.getSubject(section);
        if (!subject.empty() && inTree(i)) {
            readSubjectItem(i, subject, last);
        }
    }
}

void MenuModel::readBinItem(int i, LastRead& last) {
    const std::string command = m_table.row(i).getCommand;
    std::string name, answer;
    m_printer.readValue(command, name, answer, kReadParsed);
    // This reading does not use the remembered answer, but it leaves its own for the items that
    // follow.
    last = {command, answer};
    applyItemValue(i, answer, "", "", "", 0);
}

void MenuModel::readOptionItem(int i, LastRead& last) {
    const ItemRow& row = m_table.row(i);
    std::string answer, number1;
    // Asks the device only when the command differs from the last one, so a run of items with one
    // command costs one exchange.
    if (row.getCommand != last.command) {
        std::string name;
        m_printer.readValue(row.getCommand, name, answer, kReadRaw);
        last = {row.getCommand, answer};
        if (!row.getValue.empty()) {
            m_printer.readValue(row.getValue, name, number1, kReadRaw);
        }
    } else {
        answer = last.answer;
    }
    applyItemValue(i, answer, number1, "", "", 1);
}

// The read command depends on the value of the source list. That value comes from the list when it
// has one and is read from the device otherwise, before the item's own command can be chosen.
void MenuModel::readInfluencedItem(int i, int source, LastRead& last) {
    std::string v = selectedValueOf(source);
    if (v.empty()) {
        v = readInfluencingValue(source, last);
    }
    const std::string command = m_menuIni.getGetCommand(std::to_string(i), v);
    std::string name, answer;
    m_printer.readValue(command, name, answer, kReadParsed);
    last = {command, answer};
    applyItemValue(i, answer, "", "", "", 0);
}

std::string MenuModel::readInfluencingValue(int source, LastRead& last) {
    const std::string& sourceCommand = m_table.getGetCommandAt(source);
    // A source whose command does not begin with "@" cannot be asked for here, so the value stays
    // empty and the item's command is looked up for the empty value.
    if (sourceCommand.empty() || sourceCommand[0] != '@') {
        return {};
    }
    std::string answer;
    if (sourceCommand == last.command) {
        answer = last.answer;
    } else {
        std::string name;
        m_printer.readValue(sourceCommand, name, answer, kReadParsed);
        last = {sourceCommand, answer};
    }
    const std::string v = splitFirst(answer, ',').first;
    // Stored in the source row as well. An answer of "2,0,1" gives "2", both as the stored value
    // and as the result.
    m_table.setCurrentValue(source, v);
    return v;
}

// Asks the device without looking at the remembered answer: that record holds the command but not
// the subject, so it could not show whether the answer fits.
void MenuModel::readSubjectItem(int i, const std::string& subject, LastRead& last) {
    const std::string command = m_table.row(i).getCommand;
    std::string answer;
    m_printer.readValues(command, subject, answer);
    last = {command, answer};
    applyItemValue(i, answer, "", "", "", 0);
}

} // namespace velmora::model
