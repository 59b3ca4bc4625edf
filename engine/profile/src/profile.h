// The scan-profile engine's own parts: the model's profile definitions and the two wordings of a
// setting, profile validation, the profile text parser and the CSV export and import with their
// scrambled passwords, the device records of a write, and the page hook. The framework
// (engine/framework.h) holds the stores, pages and device binding these work on; profile records
// are engine::PROFILE_ITEM (engine/page-sets.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devora/devora.h"
#include "engine/framework.h"
#include "engine/page-sets.h"
#include "lang/ids.h"

namespace faldor {

using engine::Framework;
using engine::PROFILE_ITEM;

// The text of a record field: its bytes up to the first NUL, at most the field's size. The view
// is for the checks of every line of a file, which copy nothing.
inline std::string_view fieldView(const char* field, size_t size) {
    return std::string_view(field, ::strnlen(field, size));
}
template <size_t N> std::string_view fieldView(const char (&field)[N]) {
    return fieldView(field, N);
}
inline std::string fieldText(const char* field, size_t size) {
    return std::string(fieldView(field, size));
}
template <size_t N> std::string fieldText(const char (&field)[N]) {
    return fieldText(field, N);
}

// ---- Definitions (<target>Def.ini [Profile_Def]) ------------------------------------------------

// The choice lists of a store, by index.
enum ChoiceList : int {
    kListProtocol = 0,
    kListPortLimit = 1,
    kListSubFolder = 2,
    kListDensity = 3,
    kListDocumentSize = 4,
    kListColorFormat = 5,
    kListColorCompression = 6,
    kListColorResolution = 7,
    kListGrayScale = 8,
    kListBwFormat = 9,
    kListBwCompression = 10,
    kListBwResolution = 11,
    kListGrayFormat = 12,
    kListGrayCompression = 13,
    kListGrayResolution = 14,
    kListFtpPassiveMode = 15,
    kListHostKanjiCode = 16,
    kListCifsCharacterSet = 17,
    kListFtpEncode = 18,
    kListCifsEncode = 19,
};

// The length limits of a store, by index.
enum LengthLimit : int {
    kLimitName = 0,
    kLimitUrl = 1,
    kLimitPort = 2,
    kLimitUserName = 3,
    kLimitPassword = 4,
    kLimitFileName = 5,
};

// Reads the command-line model's [Profile_Def] into a store (for the working store also into the
// device copy): the number range when both ends are given, the six length limits, and each choice
// list given (a colour mode's format, compression and resolution only all three together).
// Nothing without a limits file.
void loadProfileDefinitions(Framework& fw, int store);

// The device value of a definition text ("Legal14" -> "LEGAL", "None" -> "FTPNONE") through the
// six value maps; nothing for a text no map holds (it is the same in both wordings). The views
// are of the maps, which live as long as the program.
std::optional<std::string_view> definitionTextToDeviceValue(std::string_view text);
// The definition text of a device value ("LEGAL" -> "Legal14"); nothing for a value no map holds.
std::optional<std::string_view> deviceValueToDefinitionText(std::string_view value);
// The bytes of a setting's field in a profile and in a device record. Both wordings of every
// setting the maps hold are shorter and hold no comma, quote or NUL (checked while the engine is
// built): they fit a device record field as they are.
inline constexpr size_t kSettingSize = 16;
// A setting in the device's wording: its device value, or the text itself (then the view is of
// the text).
std::string_view deviceValueView(std::string_view text);
std::string deviceValueOf(std::string_view text);
// The encryption setting as written to CSV files and the device: any value holding "NONE"
// becomes "FTPNONE" for an FTP profile and "CIFSNONE" for any other. The view is of the maps
// or of the setting.
std::string_view encodeCommunicationView(std::string_view setting, std::string_view protocol);
std::string encodeCommunicationValue(std::string_view setting, std::string_view protocol);

// A range choice list "low-high" (before its default), whose ends may carry a leading minus;
// nothing for a "/" list or a text that is no range.
struct Range {
    int64_t low;
    int64_t high;
};
std::optional<Range> parseRange(std::string_view list);

// The choices of a choice list and its default (the text after the comma, else the first
// choice): a "/" list gives its texts, a range "low-high" its whole numbers.
struct Choices {
    std::vector<std::string> items;
    std::string defaultText;
};
Choices listChoices(Framework& fw, int store, int list);

// A store's profile number range as numbers are checked against it.
class NumberRange {
public:
    explicit NumberRange(const engine::ItemStore& store);
    // Whether a number is empty or "#", "G" or "g" and decimal digits, at least as many as the
    // range's low end has and at most as many as its high end, within the range; none is while
    // the range is not set.
    bool holds(std::string_view number) const;

private:
    bool m_set = false; // both ends given: a character and decimal digits
    size_t m_fewestDigits = 0;
    size_t m_mostDigits = 0;
    std::optional<int64_t> m_low, m_high;
};

// The working store's number range, limits and choice lists as the checks of many profiles (every
// line of a file or of a device's list) read them: the ranges parsed and each choice list split
// into its items once. It reads the store's definitions when it is made.
class ProfileChecks {
public:
    explicit ProfileChecks(Framework& fw);
    ProfileChecks(const ProfileChecks&) = delete;
    ProfileChecks& operator=(const ProfileChecks&) = delete;

    // Whether a profile is valid; invalidLabel (when given) gets the string naming the first
    // field that is not.
    bool valid(const PROFILE_ITEM& item, int* invalidLabel = nullptr) const;
    // Whether a profile number is of the model's range, in its digits and within it.
    bool numberValid(std::string_view number) const;

    // The bytes of a profile's settings block (sub-folder to encryption).
    static constexpr size_t kSettingsBytes = 17 * kSettingSize;

private:
    bool checkAll(const PROFILE_ITEM& item, int* invalidLabel) const;
    // Whether the protocol and the settings block are those of the last valid profile.
    bool sameSettingsAsLast(const PROFILE_ITEM& item, std::string_view protocol) const;
    // A choice list and the parts of it that a value may be: each text between two of its
    // separators ('/' and ',') that follows its start or a '/'.
    struct ChoiceList {
        std::string text;
        std::vector<std::string_view> items;
    };
    // Whether value, followed by suffix, is a whole item of list k (case counting).
    bool holds(int list, std::string_view value, std::string_view suffix = {}) const;
    // Whether value, followed by suffix, is the item of list k that a value last was.
    bool remembered(int list, std::string_view value, std::string_view suffix = {}) const;
    bool inList(int list, std::string_view value) const;
    bool compressionValid(int list, std::string_view value) const;
    bool resolutionValid(int list, std::string_view value) const;

    Framework& m_fw;
    std::array<int, engine::kStoreLimitCount> m_limits;
    std::array<ChoiceList, engine::kDefListCount> m_lists;
    // The item of each list that a value was last found to be (-1: none yet), tried first: the
    // profiles of a file or list mostly share their settings. The checks are made for one file or
    // list on one thread; this is not to be shared between threads.
    mutable std::array<int, engine::kDefListCount> m_lastItem;
    // The name's text as the allowed-characters check takes it, kept for its room.
    mutable std::string m_name;
    // The protocol and settings block of the last profile found valid (when m_lastValid).
    mutable bool m_lastValid = false;
    mutable std::string m_lastProtocol;
    mutable std::array<char, kSettingsBytes> m_lastSettings{};
    NumberRange m_numbers;
    std::optional<int64_t> m_lowestPort, m_highestPort;
    std::optional<Range> m_density;
};

// Whether a profile is valid against the working store's number range, limits and choice lists;
// invalidLabel (when given) gets the string naming the first field that is not.
bool validateProfileItem(Framework& fw, const PROFILE_ITEM& item, int* invalidLabel = nullptr);

// ---- Profile text and CSV files -----------------------------------------------------------------

// The header line of the suite's profile CSV files (25 columns).
inline constexpr const char* kCsvHeader =
    "ID,Name,Protocol,URL,Port Number,FTP PASV Mode,User Name,Password,Host KANJI Code,"
    "CIFS Character Set,Encode Communication,File Name,Sub-Folder,Color File Format,"
    "Color Compression Rate,Color Resolution,Gray File Format,Gray Compression Rate,"
    "Gray Resolution,BW File Format,BW Compression Rate,BW Resolution,Densty,Document Size,"
    "Grayscale";

// The header line of the device's 25-field profile list.
inline constexpr const char* kDeviceHeader =
    "EntryNumber,Name,Protocol,TargetURL,PortNumber,FTPPassiveMode,UserID,Password,FTPCodeType,"
    "CIFSCodeType,EncipherMode,FileName,Subfolder,ColorFileFormat,ColorCompression Rate,"
    "ColorResolution,GrayFileFormat,GrayCompression Rate,GrayResolution,BwFileFormat,"
    "BwCompression Rate,BwResolution,Density,DocumentSize,Grayscale";

// Parses the device's profile list (25 fields a line) into a store: every line whose first field
// begins with "#" or "G" is a profile, other lines are skipped. Valid profiles are added; true
// when every profile line was valid and stored. A line with too few fields ends the parse.
bool parseProfileText(Framework& fw, std::string_view text, int store);
// Parses the records of a profile text into a store. file: a CSV file's records, whose lines
// after line 1 must all be profiles, whose text fields must be text of the file's code page (the
// Japanese ones converted for the country code "JPN"), whose passwords must unscramble to ones
// the device takes, whose values must fit the device's record, and whose numbers must not come
// twice. False, with the first refused line in fault, when a profile line was not stored.
bool parseProfileRecords(Framework& fw, const std::vector<csvreader::Record>& records, int store,
                         bool file, engine::CsvFiles::ListFault* fault);
// The reason of a refused line whose password does not unscramble to one the device takes.
inline constexpr int kFaultPassword = lang::kStringReasonPasswordNotUnscrambled;

// The records of a profile file as the import reads them: the lines of an older export put back
// together where its scrambled password held a line feed written unquoted.
std::vector<csvreader::Record> profileFileRecords(std::vector<csvreader::Record> records);

// The password of a CSV file: TAB and the password scrambled by the Encryption library (TAB alone
// for an empty password); nothing when a password cannot be scrambled.
std::optional<std::string> scrambledPassword(std::string_view password);
// The password of a CSV field: a TAB-prefixed field unscrambled, any other text as it is; nothing
// when it cannot be unscrambled.
std::optional<std::string> plainPassword(std::string_view field);

// Writes the working store's profiles, by number, as a CSV file (replacing it); shows its own
// failure box.
void exportProfilesToCsv(Framework& fw, const std::string& path);
// Reads a CSV file (converted for the model first) into the import store; shows its own failure
// box (lang::kStringFileCannotBeImported, kStringFileHoldsTooManyEntries). True when every profile
// of the file was taken.
bool importProfilesFromCsv(Framework& fw, const std::string& path);

// ---- Device write -------------------------------------------------------------------------------

// The device record of a profile, every field CSV-quoted and in the device's wording; nothing
// when a field does not fit its record field (unfitLabel, when given, gets the string naming it).
std::optional<SERVER_PROFILE_RECORD_VER2> deviceRecord(const PROFILE_ITEM& item,
                                                       int* unfitLabel = nullptr);
// Whether every field of the profile fits its device record field, CSV-quoted and in the device's
// wording, as deviceRecord finds it; unfitLabel as there.
bool fitsDeviceRecord(const PROFILE_ITEM& item, int* unfitLabel);
// Sends the store's live profiles to the device in one write. False, without sending, when a
// profile does not fit the device record (with a box naming it), or when the device library
// refuses the write (box lang::kStringWarning/kStringDeviceDidNotTakeList).
bool writeProfilesToDevice(Framework& fw, int store, const std::string& address);

// ---- Main list --------------------------------------------------------------------------------

// The order of the working store's profiles sorted by a field (profileFieldView) for the main
// list: the indexes of its records, the first one first. It is the order of
// engine::ItemStores::sortListByColumn: the field's text (at most 63 characters) compared without
// case and then as it is, then the kind and the number; equal keys keep their order.
std::vector<int> profileSortOrder(const engine::ItemStore& working, int field, bool ascending);

// ---- Pages --------------------------------------------------------------------------------------

// Refreshes a control of page 141 (the profile page), 135 (search) or 131 (import) from the
// selected profile and the model's definitions; other controls are left alone.
void prepareProfilePageControl(Framework& fw, int pageId, int controlId);

} // namespace faldor
