// The engine's common commands part: the shortcut key, deleting, the edit page, the CSV file
// dialogs and their messages, help, saving the entry page, the find, copy and remove actions of
// dialog lists, filling, sorting and navigating dialog lists, and the allowed-character check. A
// Framework owns one (Framework::commands()).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/csv-files.h"
#include "engine/protocol.h"
#include "engine/records.h"
#include "engine/replies.h"

namespace engine {

class Framework;

class Commands {
public:
    explicit Commands(Framework& fw) : m_fw(fw) {}
    Commands(const Commands&) = delete;
    Commands& operator=(const Commands&) = delete;

    int onShortcutKey(int key, Replies* replies);
    void deleteSelectedItem(Replies* replies);
    void deleteAllItems(Replies* replies);
    void standardOpenItemEditPage(Replies* replies);
    void exportCsvFile(Replies* replies);
    void importCsvFile(Replies* replies);
    void standardShowHelp();
    bool saveItemPage(Replies* replies, int pageId);
    bool findTextInList(Replies* replies, int pageId, Control& button, const ButtonAction& action);
    // Copies the selected rows of a page list into the working store (or a target list); false
    // when the list has no room for them all (nothing copied).
    bool copyListRowsToStore(Replies* replies, int pageId, const ButtonAction& action);
    // Whether a merge of needed new items fits the room the list has for them; when it does not,
    // the user is told how many fit and how many do not (and, with deletedHoldPlaces, that items
    // marked for deletion keep their places until the write), and nothing is to be taken.
    bool mergeFits(int needed, int room, bool deletedHoldPlaces);
    void removeListRows(Replies* replies, int pageId, const ButtonAction& action);
    bool fillDialogListRows(Control& list, int pageId);
    int sortDialogList(Replies* replies, int pageId, int controlId, int column);
    int activateDialogListItem(Replies* replies, int pageId, int controlId, int row);
    // Checks the text against the allowed characters (and the character checker when asked and
    // loaded); at the first refused character the text and length are cut there and it fails.
    bool checkAllowedChars(std::string& text, int& length, bool useChecker);
    // Refuses a text that would break a device CSV row or a PJL line (comma, quote, CR, LF,
    // ESC); true when clean.
    static bool isCsvFieldSafe(const std::string& text);
    // The number of characters of the allowed-character table.
    static size_t allowedCharacterCount();
    // Shows why an import was refused: "Line n of the file: <reason>; nothing was imported.", or
    // the reason alone for the file as a whole.
    void showListFault(const CsvFiles::ListFault& fault);
    // Tells the user that a value is too long for the device record, naming the field (a string
    // id) and the bytes the device holds of it.
    void showValueTooLong(int labelId, size_t fieldSize);

private:
    friend class Framework;
    friend class ControlKind;
    friend class MenuBar;
    friend class DeviceOperations;
    friend class MainWindow;
    friend class Pages;

    // The character checker's verdicts on single UTF-16 units, asked once for each unit while
    // the same checker serves the same country: the checker judges a unit by the unit and the
    // country alone, and a call for each character of each field cost more than the rest of a
    // record's checks.
    class CheckerVerdicts {
    public:
        using CheckFn = int (*)(const void*, int, const char*);
        // Forgets every verdict when the checker or the country is another than before.
        void prepare(const void* module, CheckFn check, const std::string& country);
        // Whether the unit passes: the checker accepts it, or leaves it to the allowed
        // characters, which hold it.
        bool passes(char16_t unit, const std::string& country);
        // The ASCII units known to pass (a bit each, two words).
        const uint64_t* asciiPasses() const { return m_passes.data(); }

    private:
        static constexpr size_t kWords = 0x10000 / 64;
        const void* m_module = nullptr;
        CheckFn m_check = nullptr;
        std::string m_country;
        std::vector<uint64_t> m_known;  // a bit for each unit asked
        std::vector<uint64_t> m_passes; // a bit for each unit that passes
    };

    Framework& m_fw;
    CheckerVerdicts m_verdicts;
};

} // namespace engine
