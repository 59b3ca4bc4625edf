// The access keys of a program's menus: each letter marked with "&" may open or choose one item
// of its menu only, or the key only moves between the items that share it. Header only: the test
// links Qt, the fixtures library does not.
#pragma once

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QString>

#include <map>
#include <string>
#include <vector>

namespace testsupport {

// The access key of a menu text ("E&xit": x), lower case; a null character when it has none
// ("&&" is a plain "&").
inline QChar accessKey(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != u'&') {
            continue;
        }
        if (text.at(i + 1) != u'&') {
            return text.at(i + 1).toLower();
        }
        ++i;
    }
    return QChar();
}

// The access keys that more than one of these actions (the visible ones) carry: one line per
// key, "<where>: <key> in <text>, <text>". Empty when every key is unique.
inline std::vector<std::string> repeatedAccessKeys(const QList<QAction*>& actions,
                                                   const std::string& where) {
    std::map<QChar, QStringList> texts;
    for (const QAction* action : actions) {
        if (action->isSeparator() || !action->isVisible()) {
            continue;
        }
        if (const QChar key = accessKey(action->text()); !key.isNull()) {
            texts[key].append(action->text());
        }
    }
    std::vector<std::string> repeated;
    for (const auto& [key, list] : texts) {
        if (list.size() > 1) {
            repeated.push_back(where + ": " + QString(key).toStdString() + " in " +
                               list.join(QStringLiteral(", ")).toStdString());
        }
    }
    return repeated;
}

// The same for a menu and every sub-menu in it.
inline std::vector<std::string> repeatedAccessKeys(const QMenu* menu, const std::string& where) {
    std::vector<std::string> repeated = repeatedAccessKeys(menu->actions(), where);
    for (const QAction* action : menu->actions()) {
        if (action->menu() != nullptr && action->isVisible()) {
            const std::string inner = where + " > " + action->text().toStdString();
            for (std::string& line : repeatedAccessKeys(action->menu(), inner)) {
                repeated.push_back(std::move(line));
            }
        }
    }
    return repeated;
}

// The same for a menu bar: its titles, and each of its menus.
inline std::vector<std::string> repeatedAccessKeys(const QMenuBar* bar) {
    std::vector<std::string> repeated = repeatedAccessKeys(bar->actions(), "the menu bar");
    for (const QAction* action : bar->actions()) {
        if (action->menu() != nullptr && action->isVisible()) {
            for (std::string& line :
                 repeatedAccessKeys(action->menu(), action->text().toStdString())) {
                repeated.push_back(std::move(line));
            }
        }
    }
    return repeated;
}

} // namespace testsupport
