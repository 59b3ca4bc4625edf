// Reading every menu value from the device: the variable list, one job with the read commands of
// all plain items, then the items that need a reading of their own.
#include "platform/os/log.h"
#include "velmora/model/menu-model.h"
#include "velmora/model/text.h"

namespace velmora::model {

namespace {

bool holdsAt(const std::string& command) {
    return command.find('@') != std::string::npos;
}

// Element k of an answer list, or the empty text past its end.
std::string answerAt(const std::vector<std::string>& answers, size_t k) {
    return k < answers.size() ? answers[k] : std::string();
}

} // namespace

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
    for (size_t k = 0; k < commands.size(); ++k) {
        names.push_back(answerAt(answers, k));
    }
    return names;
}

void MenuModel::readAllValues() {
    const int count = m_table.getCount();

    // 1. The device's variables.
    std::vector<std::string> names, values;
    CMenuInitAcc init(m_context);
    if (init.getOption("NOTVARIABLE") != "1" && !m_printer.readVariables(names, values)) {
        throw CmyException("IDS_READFALSE");
    }

    // 2. User types.
    readUserTypeList(m_userTypes);

    // 3. Gathering the bulk job's commands; items the device disables by their judge command.
    std::vector<std::string> commands;
    for (int i = 0; i < count; ++i) {
        if (!inTree(i)) {
            continue;
        }
        const std::string section = std::to_string(i);
        const TREE_TABLE_ITEM& row = m_table.row(i);
        if (row.ctrlType != CTRLTYPE_BUTTON) {
            if (holdsAt(row.getCommand) && m_menuIni.getBin(section).empty() &&
                m_menuIni.getGetOption(section).empty() && m_menuIni.getSubject(section).empty() &&
                row.influenceSource == 0) {
                const size_t star = row.getCommand.find('*');
                if (star == std::string::npos) {
                    commands.push_back(row.getCommand);
                } else {
                    commands.push_back(row.getCommand.substr(0, star));
                    commands.push_back(row.getCommand.substr(star + 1));
                }
            }
            if (!row.getValue.empty()) {
                commands.push_back(row.getValue);
            }
        }
        const std::string disabledBy = m_menuIni.getBDisSet(section);
        if (!disabledBy.empty()) {
            std::string name, answer;
            m_printer.readValue(m_menuIni.getBJudgeCom(section), name, answer, kReadParsed);
            if (answer == disabledBy || isNoValueMark(answer)) {
                deleteTreeRow(row.treeItem);
            }
        }
    }

    // 4. The bulk job.
    std::vector<std::string> answerNames, answers;
    if (!commands.empty()) {
        m_printer.readValueList(commands, answerNames, answers);
    }

    // 5. Plain variable names.
    for (size_t l = 0; l < names.size(); ++l) {
        const std::string& name = names[l];
        if (name.empty()) {
            continue;
        }
        for (int i = 0; i < count; ++i) {
            if (!inTree(i)) {
                continue;
            }
            const TREE_TABLE_ITEM& row = m_table.row(i);
            if (!holdsAt(row.getCommand) && row.getCommand == name) {
                const std::string& value = textAt(values, l);
                applyItemValue(i, value, "", "", row.getValue.empty() ? "" : value, 0);
                break;
            }
        }
    }

    // 6. The bulk answers, by command index.
    for (size_t k = 0; k < commands.size(); ++k) {
        const std::string& command = commands[k];
        for (int i = 0; i < count; ++i) {
            if (!inTree(i)) {
                continue;
            }
            const TREE_TABLE_ITEM& row = m_table.row(i);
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
            if (row.getCommand.find('*') != std::string::npos &&
                row.getCommand.find(command) != std::string::npos) {
                number1 = answerAt(answers, k);
                number2 = answerAt(answers, k + 1);
                ++k;
            } else if (row.getCommand == command) {
                list = answerAt(answers, k);
                if (!row.getValue.empty()) {
                    current = answerAt(answers, k + 1);
                    ++k;
                }
            } else {
                continue;
            }
            if (!number1.empty() || !list.empty()) {
                applyItemValue(i, list, number1, number2, current, 0);
            }
            break;
        }
    }

    // 7. The items read by themselves.
    std::string lastCommand, lastAnswer;
    for (int i = 0; i < count; ++i) {
        const std::string section = std::to_string(i);
        TREE_TABLE_ITEM& row = m_table.row(i);
        if (row.ctrlInfl != -1 && inTree(i) && row.control) {
            updateDependentItems(selectedValueOf(i), row.ctrlInfl);
        }
        if (!m_menuIni.getBin(section).empty() && inTree(i)) {
            std::string name, answer;
            m_printer.readValue(row.getCommand, name, answer, kReadParsed);
            lastCommand = row.getCommand;
            lastAnswer = answer;
            applyItemValue(i, answer, "", "", "", 0);
        }
        if (!m_menuIni.getGetOption(section).empty() && inTree(i)) {
            std::string answer, number1;
            if (row.getCommand != lastCommand) {
                std::string name;
                m_printer.readValue(row.getCommand, name, answer, kReadRaw);
                lastCommand = row.getCommand;
                lastAnswer = answer;
                if (!row.getValue.empty()) {
                    m_printer.readValue(row.getValue, name, number1, kReadRaw);
                }
            } else {
                answer = lastAnswer;
            }
            applyItemValue(i, answer, number1, "", "", 1);
        }
        const int source = row.influenceSource;
        if (source > 0 && source < count &&
            m_table.getCtrlTypeAt(source) == CTRLTYPE_LIST_INFLUENCE && inTree(i)) {
            std::string v = selectedValueOf(source);
            if (v.empty()) {
                const std::string& sourceCommand = m_table.getGetCommandAt(source);
                if (!sourceCommand.empty() && sourceCommand[0] == '@') {
                    std::string answer;
                    if (sourceCommand == lastCommand) {
                        answer = lastAnswer;
                    } else {
                        std::string name;
                        m_printer.readValue(sourceCommand, name, answer, kReadParsed);
                        lastCommand = sourceCommand;
                        lastAnswer = answer;
                    }
                    v = splitFirst(answer, ',').first;
                    m_table.setCurrentValue(source, v);
                }
            }
            const std::string command = m_menuIni.getGetCommand(section, v);
            std::string name, answer;
            m_printer.readValue(command, name, answer, kReadParsed);
            lastCommand = command;
            lastAnswer = answer;
            applyItemValue(i, answer, "", "", "", 0);
        }
        const std::string subject = m_menuIni.getSubject(section);
        if (!subject.empty() && inTree(i)) {
            std::string answer;
            m_printer.readValues(row.getCommand, subject, answer);
            lastCommand = row.getCommand;
            lastAnswer = answer;
            applyItemValue(i, answer, "", "", "", 0);
        }
    }
}

} // namespace velmora::model
