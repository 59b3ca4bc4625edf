// The simulated device: its state and how it answers each PJL command.
#include "device.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>
#include <utility>
#include <vector>

namespace devsim {

namespace {

// Ends the lines built with line(). passwordRequest appends it by hand because its reply is raw
// bytes.
constexpr std::string_view kCrLf = "\r\n";
// Replaces password values in the log texts. The answer body sent for the same command keeps the
// stored value.
constexpr std::string_view kMask = "********";
constexpr std::string_view kDensityLocation = "ScanToPrint Color Adjustment Data Download";
constexpr std::string_view kPasswordLocation = "DEVICESETUP";
// Sets the length of the default list and the count setValue insists on. The refusal text in
// setValue spells out 28, so the two have to change together.
constexpr size_t kDensityValues = 28;
constexpr long long kLargestAccountId = 999999999;
// Has ten digits, so it would fail the nine-digit limit of isAccountId, which therefore compares
// it first.
constexpr std::string_view kReservedAccountId = "1879048192";

// These header lists serve three ends: the column order renderCsv writes, the exact first line
// resourceWrite demands, and the keys under which the cells of a row are stored. Changing a name
// breaks both uploads with the old header and rows already in a state.
const std::vector<std::string> kGroupHeader = {"EntryNumber", "Name", "Members"};
const std::vector<std::string> kEmailHeader = {"EntryNumber", "Name", "EmailAddress"};
const std::vector<std::string> kFaxHeader = {"EntryNumber", "Name", "FaxNumber"};
// The spelling of the compression columns is part of the format, since an upload's header line is
// compared as a whole. It differs from the spelling in the 25-column list.
const std::vector<std::string> kProfileHeader21 = {"EntryNumber",
                                                   "Name",
                                                   "Protocol",
                                                   "TargetURL",
                                                   "PortNumber",
                                                   "UserID",
                                                   "Password",
                                                   "FileName",
                                                   "Subfolder",
                                                   "ColorFileFormat",
                                                   "ColorCompresstionRate",
                                                   "ColorResolution",
                                                   "GrayFileFormat",
                                                   "GrayCompresstionRate",
                                                   "GrayResolution",
                                                   "BwFileFormat",
                                                   "BwCompresstionRate",
                                                   "BwResolution",
                                                   "Density",
                                                   "DocumentSize",
                                                   "Grayscale"};
// Adds FTPPassiveMode, FTPCodeType, CIFSCodeType and EncipherMode to the 21 columns. Rows stored
// under one format and read under the other show empty cells where the column names differ,
// because renderCsv looks cells up by name.
const std::vector<std::string> kProfileHeader25 = {"EntryNumber",
                                                   "Name",
                                                   "Protocol",
                                                   "TargetURL",
                                                   "PortNumber",
                                                   "FTPPassiveMode",
                                                   "UserID",
                                                   "Password",
                                                   "FTPCodeType",
                                                   "CIFSCodeType",
                                                   "EncipherMode",
                                                   "FileName",
                                                   "Subfolder",
                                                   "ColorFileFormat",
                                                   "ColorCompression Rate",
                                                   "ColorResolution",
                                                   "GrayFileFormat",
                                                   "GrayCompression Rate",
                                                   "GrayResolution",
                                                   "BwFileFormat",
                                                   "BwCompression Rate",
                                                   "BwResolution",
                                                   "Density",
                                                   "DocumentSize",
                                                   "Grayscale"};
const std::vector<std::string> kAllPermissions = {"PRINT",        "COLOR", "SCANTOEMAIL",
                                                  "SCANTOSERVER", "FAX",   "SCANTOUSBMEMORY"};

// Gives the values for missing keys and also the types mergeDefaults checks against, so changing a
// default from text to number changes which states are accepted. The methods below index the state
// without asking whether a key exists, which holds because the keys are listed here.
Json defaultState() {
    Json densityParams = Json::array();
    for (size_t i = 0; i < kDensityValues; ++i)
        densityParams.push_back("0");
    return Json{
        {"device",
         {{"infoId", "\"MFP\""},
          {"deviceId", "MFG:Veririd;CMD:PJL;MDL:MFP;CLS:PRINTER;DES:MFP;"},
          {"countryCode", ""},
          {"password", ""},
          {"revision", Json::object()},
          {"status", {{"code", 10001}, {"display", "READY"}, {"online", true}}}}},
        {"email", {{"groups", Json::array()}, {"entries", Json::array()}}},
        {"fax", {{"groups", Json::array()}, {"entries", Json::array()}}},
        {"profiles", {{"format", 25}, {"items", Json::array()}}},
        {"pin",
         {{"system", "OFF"},
          {"maxUsers", 100},
          {"permissions", kAllPermissions},
          {"failureAnswer", "FAILED"},
          {"accounts", Json::array()}}},
        {"color", {{"hue", "0"}, {"saturation", "0"}}},
        {"density",
         {{"params", densityParams},
          {"downloadAnswer", "PASSED"},
          {"downloads", 0},
          {"tableSize", 0},
          {"table", ""}}},
        {"menu",
         {{"userCode", ""},
          {"menuAll", "ENABLE"},
          {"variables", Json::array()},
          {"qorVariables", Json::array()},
          {"infoVariables", Json::array()},
          {"settings", Json::object()},
          {"answers", Json::object()},
          {"executeCount", 0}}},
    };
}

// The JSON library keeps signed, unsigned and floating numbers as separate types. The default 100
// is signed while a parsed 100 is unsigned, so comparing types alone would reject a valid state.
bool sameKind(const Json& a, const Json& b) {
    if (a.is_number() && b.is_number())
        return true;
    return a.type() == b.type();
}

// Fills in missing keys from the defaults, two levels deep, and checks the types of what is there.
void mergeDefaults(Json& state, const Json& defaults, const std::string& path, int depth) {
    // Walks the defaults, not the state, so extra keys in the state are neither checked nor
    // removed.
    for (const auto& [key, value] : defaults.items()) {
        const std::string where = path.empty() ? key : path + "." + key;
        // A missing key takes its whole default subtree, which needs no further descent.
        if (!state.contains(key)) {
            state[key] = value;
            continue;
        }
        // The dotted path tells the user where to look: a maxUsers given as text is reported as
        // "state: pin.maxUsers must be a number".
        if (!sameKind(state[key], value))
            throw std::invalid_argument("state: " + where + " must be a " + value.type_name());
        // normalise starts at depth 0, so the second level is the last one filled in.
        // device.status must be an object, but a status without "online" stays that way, and
        // info() has to supply its own fallbacks.
        if (value.is_object() && depth < 1)
            mergeDefaults(state[key], value, where, depth + 1);
    }
}

// Lets a state hold a setting as text or as a number: "5" and 5 both come out as 5, without
// quotes. Null becomes empty text.
std::string text(const Json& value) {
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_null())
        return {};
    return dumpJson(value);
}

std::string line(std::string_view value) {
    return std::string(value) + std::string(kCrLf);
}

// Parameters of a command line: NAME=VALUE pairs (VALUE possibly in double quotes, which may
// hold blanks) and bare words. Names are upper-cased; values keep their case.
struct Param {
    std::string name;
    std::string value;
    // Tells "NAME=" from a bare "NAME", as both leave the value empty.
    bool hasValue = false;
};

// Scans once from left to right, with pos at the first character not yet used. From DELETE="1 2"
// x= it makes DELETE with the value 1 2, then X with hasValue set and an empty value.
std::vector<Param> parseParams(std::string_view rest) {
    std::vector<Param> params;
    size_t pos = 0;
    while (pos < rest.size()) {
        while (pos < rest.size() && (rest[pos] == ' ' || rest[pos] == '\t'))
            ++pos;
        // Without this stop, blanks at the end of the line would add a parameter with an empty
        // name.
        if (pos >= rest.size())
            break;
        Param param;
        const size_t nameStart = pos;
        while (pos < rest.size() && rest[pos] != '=' && rest[pos] != ' ' && rest[pos] != '\t')
            ++pos;
        param.name = toUpper(rest.substr(nameStart, pos - nameStart));
        if (pos < rest.size() && rest[pos] == '=') {
            param.hasValue = true;
            ++pos;
            if (pos < rest.size() && rest[pos] == '"') {
                // When the closing quote is missing, the value runs to the end of the line instead
                // of failing.
                const size_t close = rest.find('"', pos + 1);
                const size_t end = close == std::string_view::npos ? rest.size() : close;
                param.value = std::string(rest.substr(pos + 1, end - pos - 1));
                // Scanning resumes right after the closing quote, so no blank is needed there:
                // A="1"B=2 gives A and B.
                pos = close == std::string_view::npos ? rest.size() : close + 1;
            } else {
                const size_t valueStart = pos;
                while (pos < rest.size() && rest[pos] != ' ' && rest[pos] != '\t')
                    ++pos;
                param.value = std::string(rest.substr(valueStart, pos - valueStart));
            }
        }
        params.push_back(std::move(param));
    }
    return params;
}

// Expects the name in capitals, as parseParams stores it. The first match wins when a name is
// repeated, and the pointer is good only as long as the caller's vector is unchanged.
const Param* findParam(const std::vector<Param>& params, std::string_view name) {
    for (const Param& param : params)
        if (param.name == name)
            return &param;
    return nullptr;
}

std::string joinHeader(const std::vector<std::string>& header) {
    std::string out;
    for (size_t i = 0; i < header.size(); ++i) {
        if (i > 0)
            out += ',';
        out += header[i];
    }
    return out;
}

// Where each resource location lives in the state and the CSV header the device uses for it.
struct Resource {
    // Points into the device's live state, so assigning through it changes the device. Null marks
    // an unknown location.
    Json* rows = nullptr;
    std::vector<std::string> header;
};

// Locations are matched with their case, because parseParams leaves values as they were typed.
Resource findResource(Json& state, const std::string& location) {
    if (location == "email_group")
        return {&state["email"]["groups"], kGroupHeader};
    if (location == "email_address")
        return {&state["email"]["entries"], kEmailHeader};
    if (location == "fax_group")
        return {&state["fax"]["groups"], kGroupHeader};
    if (location == "fax_number")
        return {&state["fax"]["entries"], kFaxHeader};
    if (location == "server_profile") {
        // Only the number 21 picks the short header; other numbers get the 25 columns.
        const bool short21 =
            state["profiles"]["format"].is_number() && state["profiles"]["format"].get<int>() == 21;
        return {&state["profiles"]["items"], short21 ? kProfileHeader21 : kProfileHeader25};
    }
    return {};
}

// The header decides which cells appear and in what order. A key the row lacks gives an empty cell
// but keeps its comma, so the cells stay under their headings. An empty list yields just the
// header line.
std::string renderCsv(const Json& rows, const std::vector<std::string>& header) {
    std::string out = line(joinHeader(header));
    for (const Json& row : rows) {
        std::string csvRow;
        for (size_t i = 0; i < header.size(); ++i) {
            if (i > 0)
                csvRow += ',';
            if (row.is_object() && row.contains(header[i]))
                csvRow += csvField(text(row[header[i]]));
        }
        out += line(csvRow);
    }
    return out;
}

// The CSV text with the values of one column replaced by a mask (the header line stays).
std::string maskCsvColumn(std::string_view csv, const std::string& column) {
    const std::vector<std::string> lines = splitLines(csv);
    if (lines.empty())
        return std::string(csv);
    const std::vector<std::string> header = parseCsvRow(lines[0]);
    const auto found = std::find(header.begin(), header.end(), column);
    if (found == header.end())
        return std::string(csv);
    const size_t index = static_cast<size_t>(found - header.begin());
    std::string out = line(lines[0]);
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> fields = parseCsvRow(lines[i]);
        // An empty password stays empty, so the log still shows whether one was given. The index
        // check covers rows shorter than the header.
        if (index < fields.size() && !fields[index].empty())
            fields[index] = std::string(kMask);
        std::string row;
        for (size_t f = 0; f < fields.size(); ++f) {
            if (f > 0)
                row += ',';
            row += csvField(fields[f]);
        }
        out += line(row);
    }
    return out;
}

// Keeps log entries short: a payload of 100 bytes shows its first 48, then "... (100 bytes)". The
// size is that of the whole payload.
std::string shortBinary(std::string_view bytes) {
    constexpr size_t kShown = 48;
    std::string out = escapeBytes(bytes.substr(0, kShown));
    if (bytes.size() > kShown)
        out += "...";
    return out + " (" + std::to_string(bytes.size()) + " bytes)";
}

// One password of a password request: a length byte and that many bytes in the request's mode
// (0 as they are, 1 scrambled in pairs m, m XOR c). False when the request ends too early or the
// pair form is broken.
bool readPassword(std::string_view payload, size_t& pos, int mode, std::string& out) {
    // On success pos is left just past this password, so a second call reads the next one. With
    // the payload bytes 1, 0, 3, a, b, c and pos at 2, the length is 3, out becomes abc and pos
    // ends at 6.
    if (pos >= payload.size())
        return false;
    // The cast keeps a length byte above 127 from turning negative where char is signed, which
    // would then become a huge size_t.
    const size_t length = static_cast<unsigned char>(payload[pos++]);
    if (pos + length > payload.size())
        return false;
    std::string_view bytes = payload.substr(pos, length);
    pos += length;
    out.clear();
    if (mode == 0) {
        out = std::string(bytes);
        return true;
    }
    // An odd length cannot be split into pairs, and modes other than 0 and 1 are refused here too.
    if (mode != 1 || length % 2 != 0)
        return false;
    // The password is half as long as its scrambled form: the pair 0x10, 0x51 gives 0x41, the
    // letter A.
    for (size_t i = 0; i < bytes.size(); i += 2)
        out += static_cast<char>(bytes[i] ^ bytes[i + 1]);
    return true;
}

// Each variable gives a line with its value, option count and type, then one tabbed line per
// option. SLEEP with value 5, type RANGE and options 1 and 240 starts with "SLEEP=5 [2 RANGE]".
// Entries without a name are skipped, and a missing type counts as ENUMERATED.
std::string variableEntries(const Json& variables) {
    std::string out;
    for (const Json& variable : variables) {
        if (!variable.is_object() || !variable.contains("name"))
            continue;
        const Json options = variable.value("options", Json::array());
        out += text(variable["name"]) + "=" + text(variable.value("value", Json(""))) + " [" +
               std::to_string(options.size()) + " " +
               text(variable.value("type", Json("ENUMERATED"))) + "]" + std::string(kCrLf);
        for (const Json& option : options)
            out += "\t" + line(text(option));
    }
    return out;
}

// The menu's variables: those INFO VARIABLES and INFO QORVARIABLES list, and those a device
// answers only when asked by name (INFO <name>).
Json* findVariable(Json& menu, const std::string& name) {
    // The caller must pass the name in capitals, since only the stored name is converted. The
    // lists are searched in this order and the first hit wins. The pointer leads into the live
    // state, which is how setValue and undoMenuWrites change a variable.
    for (const char* list : {"variables", "qorVariables", "infoVariables"})
        for (Json& variable : menu[list])
            if (variable.is_object() && toUpper(text(variable.value("name", Json("")))) == name)
                return &variable;
    return nullptr;
}

// A value the variable accepts: one of its options (enumerated), or a number within its two
// bounds (range); variables of other kinds take any value.
bool acceptsValue(const Json& variable, const std::string& value) {
    const Json options = variable.value("options", Json::array());
    const std::string type = toUpper(text(variable.value("type", Json("ENUMERATED"))));
    if (startsWith(type, "ENUMERATED")) {
        // An enumerated variable without options has nothing to check against, so it takes any
        // value.
        if (options.empty())
            return true;
        for (const Json& option : options)
            if (toUpper(text(option)) == toUpper(value))
                return true;
        return false;
    }
    // A range that does not have exactly two bounds falls through to the final return and takes
    // any value.
    if (startsWith(type, "RANGE") && options.size() == 2) {
        // std::stod throws on text that does not start with a number and on one too large for a
        // double. Both mean refusal, also when a bound is at fault. The bounds themselves are
        // allowed: with 1 and 240, both 1 and 240 pass and 0 does not.
        try {
            const double number = std::stod(value);
            return number >= std::stod(text(options[0])) && number <= std::stod(text(options[1]));
        } catch (const std::exception&) {
            return false;
        }
    }
    return true;
}

bool isAccountId(const std::string& id) {
    if (id == kReservedAccountId)
        return true;
    // The length is tested before the conversion, so std::stoll never meets a number too long for
    // it.
    return isDecimal(id) && id.size() <= 9 && std::stoll(id) <= kLargestAccountId;
}

// Ids are compared as text, so 7 and 007 are different accounts.
Json* findAccount(Json& accounts, const std::string& id) {
    for (Json& account : accounts)
        if (account.is_object() && text(account.value("id", Json(""))) == id)
            return &account;
    return nullptr;
}

} // namespace

// Null stands for "no state given" and ends up as the full defaults. Any other document that is
// not an object is refused, as is one with a wrong type in the levels mergeDefaults checks.
Json Device::normalise(Json state) {
    if (state.is_null())
        state = Json::object();
    if (!state.is_object())
        throw std::invalid_argument("state: the document must be a JSON object");
    mergeDefaults(state, defaultState(), "", 0);
    return state;
}

// An unusable state throws here, before a Device exists, so the other methods can rely on the top
// two levels being present and of the right type.
Device::Device(Json state) : m_state(normalise(std::move(state))) {}

// Splits the line into a verb and its arguments and hands them to one handler. A scripted answer
// comes before all of them, and the handlers return an Answer with the reply, optional log
// versions of reply and payload, and a note. Verbs are matched without regard to case.
Answer Device::execute(const Command& command) {
    const std::string_view full(command.line);
    // Drops the place of the @PJL prefix. The minimum keeps substr from throwing on a line shorter
    // than four characters.
    std::string_view rest = full.substr(std::min<size_t>(4, full.size()));
    while (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t'))
        rest.remove_prefix(1);
    const size_t verbEnd = rest.find_first_of(" \t");
    const std::string verb = toUpper(rest.substr(0, verbEnd));
    // A verb without arguments leaves verbEnd at npos, which substr would reject as a start
    // position.
    const std::string args =
        verbEnd == std::string_view::npos ? std::string() : trim(rest.substr(verbEnd));

    // A test may script the answer of any command line.
    Json& answers = m_state["menu"]["answers"];
    // The key is the whole line, with its case and blanks. A scripted command never reaches its
    // handler, so it stores nothing.
    if (answers.contains(command.line))
        return {text(answers[command.line]), std::nullopt, std::nullopt, "scripted answer"};

    // These are accepted without a reply and leave the device state as it is.
    if (verb == "ECHO" || verb == "JOB" || verb == "EOJ" || verb == "ENTER" || verb == "COMMENT" ||
        verb == "USTATUS" || verb == "USTATUSOFF" || verb == "RESET")
        return {};
    if (verb == "INQUIRE" || verb == "DINQUIRE")
        return inquire(toUpper(args));
    if (verb == "DEFAULT" || verb == "SET") {
        // The first equals sign separates name and value, so SET X=a=b stores a=b under X. Only
        // the name is upper-cased, as the value may depend on its case.
        const size_t eq = args.find('=');
        if (eq == std::string::npos)
            return {"", std::nullopt, std::nullopt, "refused: no value given"};
        return setValue(toUpper(trim(std::string_view(args).substr(0, eq))), args.substr(eq + 1));
    }
    if (verb == "INFO")
        return info(toUpper(args));

    // location points into params, which therefore has to outlive the uses below. A missing
    // LOCATION is passed on as empty text and ends as an unknown location.
    const std::vector<Param> params = parseParams(args);
    const Param* location = findParam(params, "LOCATION");
    if (verb == "QORRESOURCEREAD")
        return resourceRead(location ? location->value : std::string());
    if (verb == "QORRESOURCEWRITE") {
        // The density table is binary, so it must branch off before resourceWrite reads the
        // payload as CSV.
        if (location && location->value == kDensityLocation)
            return densityDownload(command);
        return resourceWrite(location ? location->value : std::string(), command);
    }
    if (verb == "QORRESOURCEREADDATA") {
        if (location && location->value == kPasswordLocation)
            return passwordRequest(command);
        return {"", std::nullopt, shortBinary(command.payload), "unknown data location"};
    }
    if (verb == "QORJOBACCOUNTINQUIRE") {
        const Param* id = findParam(params, "JOBACCOUNTID");
        return accountInquire(id ? id->value : std::string());
    }
    if (verb == "QORJOBACCOUNTID")
        return accountChange(args);
    if (verb == "QORJOBACCOUNTATTRIBUTE")
        return accountAttribute(args);
    return {"", std::nullopt, std::nullopt, "unknown command"};
}

// Expects the name in capitals. Fixed names are tried first, then menu variables, then settings,
// so a setting is hidden by a variable of the same name.
Answer Device::inquire(const std::string& name) {
    Json& device = m_state["device"];
    Json& menu = m_state["menu"];
    Json& pin = m_state["pin"];
    if (name == "QORCOUNTRYCODE")
        return {line(text(device["countryCode"])), std::nullopt, std::nullopt, {}};
    // The second value is the log's version of the reply: the client gets the stored password, the
    // log gets the mask.
    if (name == "QORADMINISTRATORPASSWORD")
        return {line(text(device["password"])), line(kMask), std::nullopt, {}};
    if (name == "QORSCANTOPRINTHUE")
        return {line(text(m_state["color"]["hue"])), std::nullopt, std::nullopt, {}};
    if (name == "QORSCANTOPRINTSATURATION")
        return {line(text(m_state["color"]["saturation"])), std::nullopt, std::nullopt, {}};
    // Each value has a blank before it and a comma after it, so 1 and 2 read " 1, 2,". setValue
    // accepts this form back, including the last comma.
    if (name == "QORXFERADJUSTRESULT") {
        std::string values;
        for (const Json& value : m_state["density"]["params"])
            values += " " + text(value) + ",";
        return {line(values), std::nullopt, std::nullopt, {}};
    }
    if (name == "QORJOBACCOUNTSYSTEM")
        return {line(text(pin["system"])), std::nullopt, std::nullopt, {}};
    if (name == "QORJOBACCOUNTNUMMAXUSER")
        return {line(text(pin["maxUsers"])), std::nullopt, std::nullopt, {}};
    if (name == "QORUSER")
        return {line(text(menu["userCode"])), std::nullopt, std::nullopt, {}};
    if (name == "QORMENUALL")
        return {line(text(menu["menuAll"])), std::nullopt, std::nullopt, {}};
    if (const Json* variable = findVariable(menu, name))
        return {line(text(variable->value("value", Json("")))), std::nullopt, std::nullopt, {}};
    // Setting keys from a state may be in any case, so they are converted for the comparison.
    for (const auto& [key, value] : menu["settings"].items())
        if (toUpper(key) == name)
            return {line(text(value)), std::nullopt, std::nullopt, {}};
    return {line("?"), std::nullopt, std::nullopt, "unknown setting"};
}

// Colour and density values are checked and stored on their own; other names go to the menu, as a
// variable or else as a setting. A refused value leaves the stored one alone. Menu writes return a
// MenuUndo, which undoMenuWrites can use to take them back.
Answer Device::setValue(const std::string& name, std::string value) {
    if (name == "QORSCANTOPRINTHUE" || name == "QORSCANTOPRINTSATURATION") {
        if (!isSignedDecimal(value))
            return {"", std::nullopt, std::nullopt, "refused: not a whole number"};
        m_state["color"][name == "QORSCANTOPRINTHUE" ? "hue" : "saturation"] = value;
        return {"", std::nullopt, std::nullopt, "stored"};
    }
    if (name == "QORXFERADJUSTRESULT") {
        Json values = Json::array();
        size_t start = 0;
        // Empty pieces are dropped, so "1, 2," gives two values. After a final comma start equals
        // the size, which is still a valid position for substr and yields the empty last piece.
        while (start <= value.size()) {
            const size_t comma = value.find(',', start);
            const std::string piece = trim(std::string_view(value).substr(
                start, comma == std::string::npos ? std::string::npos : comma - start));
            if (!piece.empty())
                values.push_back(piece);
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        // The count and then each value are checked before anything is stored, so a refused list
        // leaves the old one whole.
        if (values.size() != kDensityValues)
            return {"", std::nullopt, std::nullopt,
                    "refused: " + std::to_string(values.size()) + " values, 28 expected"};
        for (const Json& piece : values)
            if (!isSignedDecimal(piece.get<std::string>()))
                return {"", std::nullopt, std::nullopt, "refused: a value is not a whole number"};
        m_state["density"]["params"] = values;
        return {"", std::nullopt, std::nullopt, "stored"};
    }
    Json& menu = m_state["menu"];
    // EXECUTE is an action, not a value: it is counted and marks the end of the menu job, with
    // nothing to undo. Any other value for this name is treated as an ordinary menu write.
    if (name == "QORNETSETTING" && toUpper(value) == "EXECUTE") {
        menu["executeCount"] = menu["executeCount"].get<long long>() + 1;
        Answer answer{"", std::nullopt, std::nullopt, "settings executed"};
        answer.endsMenuJob = true;
        return answer;
    }
    // As set here it describes a new setting, which undo erases. The branches below add the old
    // value when there was one, and the flag when it belongs to a variable.
    MenuUndo undo{name, false, std::nullopt};
    Answer answer{"", std::nullopt, std::nullopt, "stored"};
    if (Json* variable = findVariable(menu, name)) {
        // A variable may be set by another word than the value it then reports (a user type set
        // by its number, USERTYPE2, reports its name).
        // The word stands for its value whatever the options say (a sleep time of 0 for "off").
        const Json aliases = variable->value("setAliases", Json::object());
        // Stops the search after one replacement. With aliases A for B and B for C, setting A must
        // give B and not run on to C.
        bool aliased = false;
        for (const auto& [alias, meant] : aliases.items())
            if (!aliased && toUpper(alias) == toUpper(value)) {
                value = text(meant);
                aliased = true;
            }
        if (!aliased && !acceptsValue(*variable, value))
            return {"", std::nullopt, std::nullopt, "refused: not a value of the variable"};
        undo.variable = true;
        // Must be read before the next assignment overwrites it. A variable without a value yields
        // null here, which reads as empty text after an undo.
        undo.previous = (*variable)["value"];
        // A number keeps no sign of its own: "+25" is stored as 25.
        const bool range = startsWith(toUpper(text(variable->value("type", Json("")))), "RANGE");
        (*variable)["value"] = range && startsWith(value, "+") ? value.substr(1) : value;
        answer.menuUndo = std::move(undo);
        return answer;
    }
    for (auto& [key, stored] : menu["settings"].items())
        if (toUpper(key) == name) {
            // Undo addresses settings directly by key, so it needs the spelling under which the
            // setting is stored, not the upper-cased name.
            undo.name = key;
            undo.previous = stored;
            stored = value;
            answer.menuUndo = std::move(undo);
            return answer;
        }
    // Unknown names are not refused but kept in capitals, and later inquiries find them. With no
    // previous value in the record, undo removes the key again.
    menu["settings"][name] = value;
    answer.note = "stored as a new setting";
    answer.menuUndo = std::move(undo);
    return answer;
}

void Device::undoMenuWrites(const std::vector<MenuUndo>& undo) {
    Json& menu = m_state["menu"];
    // Expects the records in the order of the writes and goes through them backwards. If X went
    // from 1 to 2 to 3, the records hold 1 and 2; restoring 2 and then 1 ends at the first value,
    // while the other order would end at 2.
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
        if (it->variable) {
            if (Json* variable = findVariable(menu, it->name))
                (*variable)["value"] = *it->previous;
        } else if (it->previous) {
            menu["settings"][it->name] = *it->previous;
        } else {
            menu["settings"].erase(it->name);
        }
    }
}

// Expects capitals. The fixed categories come first, so a variable named like one of them can't be
// reached here.
Answer Device::info(const std::string& category) {
    Json& device = m_state["device"];
    if (category == "ID")
        return {line(text(device["infoId"])), std::nullopt, std::nullopt, {}};
    if (category == "VARIABLES")
        return {variableEntries(m_state["menu"]["variables"]), std::nullopt, std::nullopt, {}};
    if (category == "QORVARIABLES")
        return {variableEntries(m_state["menu"]["qorVariables"]), std::nullopt, std::nullopt, {}};
    if (category == "QORREVISION") {
        std::string out;
        for (const auto& [key, value] : device["revision"].items())
            out += line(key + "=\"" + text(value) + "\"");
        return {out, std::nullopt, std::nullopt, {}};
    }
    if (category == "STATUS" || category == "QORSTATUS") {
        // The fallbacks are needed because a state may give a status object with some of its keys
        // left out.
        const Json& status = device["status"];
        const bool online = status.value("online", true);
        return {line("CODE=" + text(status.value("code", Json(10001)))) +
                    line("DISPLAY=\"" + text(status.value("display", Json(""))) + "\"") +
                    line(std::string("ONLINE=") + (online ? "TRUE" : "FALSE")),
                std::nullopt,
                std::nullopt,
                {}};
    }
    if (category == "QORJOBACCOUNTID") {
        const Json& accounts = m_state["pin"]["accounts"];
        // Follows the layout of variableEntries: a heading with the count, then one tabbed line
        // per account.
        std::string out =
            line("QORJOBACCOUNTID [" + std::to_string(accounts.size()) + " ENUMERATED]");
        for (const Json& account : accounts)
            out += "\t" + line(text(account.value("id", Json(""))));
        return {out, std::nullopt, std::nullopt, {}};
    }
    // Wrapping the variable in a list of one gives it the same layout as in the full listings.
    if (Json* variable = findVariable(m_state["menu"], category))
        return {variableEntries(Json::array({*variable})), std::nullopt, std::nullopt, {}};
    return {line("?"), std::nullopt, std::nullopt, "unknown information"};
}

Answer Device::resourceRead(const std::string& location) {
    const Resource resource = findResource(m_state, location);
    if (!resource.rows)
        return {"", std::nullopt, std::nullopt, "unknown location"};
    std::string csv = renderCsv(*resource.rows, resource.header);
    Answer answer{csv, std::nullopt, std::nullopt, {}};
    // Server profiles carry passwords, so the log gets a masked copy while the body keeps the real
    // values.
    if (location == "server_profile")
        answer.logBody = maskCsvColumn(csv, "Password");
    return answer;
}

// Replaces the whole list or nothing: rows are built aside and moved into the state only after the
// header and all field counts have passed. The log text is set first, so refused uploads have it
// too.
Answer Device::resourceWrite(const std::string& location, const Command& command) {
    const Resource resource = findResource(m_state, location);
    Answer answer;
    answer.logPayload = location == "server_profile" ? maskCsvColumn(command.payload, "Password")
                                                     : escapeBytes(command.payload);
    if (!resource.rows) {
        answer.body = line("FAILED-WRITE");
        answer.note = "refused: unknown location";
        return answer;
    }
    const std::vector<std::string> lines = splitLines(command.payload);
    Json rows = Json::array();
    // A payload without any lines is not an error: it empties the list and is answered with
    // PASSED.
    if (!lines.empty()) {
        // The order and spelling of the columns must match exactly, because the cells are then
        // assigned to header names by position.
        if (lines[0] != joinHeader(resource.header)) {
            answer.body = line("FAILED-WRITE");
            answer.note = "refused: header is not " + joinHeader(resource.header);
            return answer;
        }
        for (size_t i = 1; i < lines.size(); ++i) {
            const std::vector<std::string> fields = parseCsvRow(lines[i]);
            // Row numbers in the note count from 1, starting after the header line.
            if (fields.size() != resource.header.size()) {
                answer.body = line("FAILED-WRITE");
                answer.note = "refused: row " + std::to_string(i) + " has " +
                              std::to_string(fields.size()) + " fields, " +
                              std::to_string(resource.header.size()) + " expected";
                return answer;
            }
            Json row = Json::object();
            for (size_t f = 0; f < fields.size(); ++f)
                row[resource.header[f]] = fields[f];
            rows.push_back(std::move(row));
        }
    }
    *resource.rows = std::move(rows);
    answer.body = line("PASSED");
    answer.note = "stored " + std::to_string(resource.rows->size()) + " rows";
    return answer;
}

Answer Device::densityDownload(const Command& command) {
    Json& density = m_state["density"];
    Answer answer;
    answer.logPayload = shortBinary(command.payload);
    const std::string result = text(density["downloadAnswer"]);
    // The state decides the outcome: an answer starting with PASSED lets the table in, while
    // another one, such as a scripted failure, is sent back and nothing is stored.
    if (command.payload.empty() || !startsWith(toUpper(result), "PASSED")) {
        answer.body = line(result.empty() ? "FAILED-WRITE" : result);
        answer.note = "table not taken";
        return answer;
    }
    // The table is arbitrary bytes, which a JSON string can't hold as they are, hence Base64.
    // tableSize is the size before encoding.
    density["table"] = base64Encode(command.payload);
    density["tableSize"] = command.payload.size();
    density["downloads"] = density["downloads"].get<long long>() + 1;
    answer.body = line(result);
    answer.note = "stored a density table of " + std::to_string(command.payload.size()) + " bytes";
    return answer;
}

// The request holds a kind byte (1 certifies, 2 changes), a mode byte, the current password and,
// for a change, the new one. The mode applies to both passwords. The log text gives just the size.
Answer Device::passwordRequest(const Command& command) {
    const std::string_view payload(command.payload);
    Answer answer;
    answer.logPayload = "<password request, " + std::to_string(payload.size()) + " bytes, masked>";
    const char kind = payload.empty() ? '\0' : payload[0];
    const auto reply = [&](bool accepted, std::string note) {
        // The reply repeats the kind, then has 1 for accepted or 0 for refused. Building
        // single-character strings matters here, as a zero byte in a plain literal would end the
        // text.
        answer.body =
            std::string(1, kind) + std::string(1, accepted ? '\x01' : '\x00') + std::string(kCrLf);
        answer.note = std::move(note);
        return answer;
    };
    // Three bytes are the least a request can have: kind, mode and the length of the first
    // password.
    if (payload.size() < 3 || (kind != 1 && kind != 2))
        return reply(false, "refused: not a certification or setting request");
    const int mode = static_cast<unsigned char>(payload[1]);
    size_t pos = 2;
    std::string given;
    if (!readPassword(payload, pos, mode, given))
        return reply(false, "refused: malformed password");
    Json& device = m_state["device"];
    const bool matches = given == text(device["password"]);
    if (kind == 1)
        return reply(matches, matches ? "password certified" : "password refused");
    std::string next;
    // The new password is read before the match is judged, so a malformed request is reported as
    // such even when the current password is wrong as well.
    if (!readPassword(payload, pos, mode, next))
        return reply(false, "refused: malformed new password");
    if (!matches)
        return reply(false, "password not changed: the current password is wrong");
    device["password"] = next;
    return reply(true, "password changed");
}

// The failure text comes from the state, so a test can choose the wording; the success text is
// fixed.
std::string Device::pinResult(bool ok) const {
    return line(ok ? std::string("PASSED") : text(m_state["pin"]["failureAnswer"]));
}

Answer Device::accountInquire(const std::string& id) {
    Json& pin = m_state["pin"];
    const Json* account = findAccount(pin["accounts"], id);
    if (!account)
        return {"", std::nullopt, std::nullopt, "unknown account"};
    std::string out;
    // Goes through the device's permissions, not the account's keys, so the id and any extra keys
    // stay out of the reply. A permission the account doesn't mention counts as ON.
    for (const Json& permission : pin["permissions"]) {
        const std::string name = text(permission);
        out += line(name + "=" + text(account->value(name, Json("ON"))));
    }
    return {out, std::nullopt, std::nullopt, {}};
}

// DELETE is handled first, so a line with both words only deletes. Each refusal returns before the
// account list is touched.
Answer Device::accountChange(const std::string& rest) {
    Json& pin = m_state["pin"];
    Json& accounts = pin["accounts"];
    const std::vector<Param> params = parseParams(rest);
    const Param* remove = findParam(params, "DELETE");
    const Param* add = findParam(params, "REGISTRATION");
    if (remove) {
        // Searches by itself instead of using findAccount because erase needs an iterator.
        const auto found = std::find_if(accounts.begin(), accounts.end(), [&](const Json& account) {
            return account.is_object() && text(account.value("id", Json(""))) == remove->value;
        });
        if (found == accounts.end())
            return {pinResult(false), std::nullopt, std::nullopt, "refused: no such account"};
        accounts.erase(found);
        return {pinResult(true), std::nullopt, std::nullopt, "account deleted"};
    }
    if (add) {
        if (!isAccountId(add->value))
            return {pinResult(false), std::nullopt, std::nullopt, "refused: not an account number"};
        if (findAccount(accounts, add->value))
            return {pinResult(false), std::nullopt, std::nullopt, "refused: account exists"};
        // The size is cast to a signed type so that a negative maxUsers means a full table instead
        // of turning into a huge unsigned limit.
        if (static_cast<long long>(accounts.size()) >= pin["maxUsers"].get<long long>())
            return {pinResult(false), std::nullopt, std::nullopt, "refused: account table full"};
        Json account = {{"id", add->value}};
        // Writes out ON for each permission, the same value accountInquire assumes for a missing
        // one.
        for (const Json& permission : pin["permissions"])
            account[text(permission)] = "ON";
        accounts.push_back(std::move(account));
        return {pinResult(true), std::nullopt, std::nullopt, "account registered"};
    }
    return {pinResult(false), std::nullopt, std::nullopt,
            "refused: neither DELETE nor REGISTRATION"};
}

// The quoted ATTRIBUTE value is itself a parameter list and is parsed a second time.
// JOBACCOUNTID=12 ATTRIBUTE="COLOR=OFF FAX=ON" gives two outer parameters, and the second one
// yields the changes COLOR to OFF and FAX to ON.
Answer Device::accountAttribute(const std::string& rest) {
    Json& pin = m_state["pin"];
    const std::vector<Param> params = parseParams(rest);
    const Param* id = findParam(params, "JOBACCOUNTID");
    const Param* attribute = findParam(params, "ATTRIBUTE");
    Json* account = id ? findAccount(pin["accounts"], id->value) : nullptr;
    if (!account || !attribute)
        return {pinResult(false), std::nullopt, std::nullopt, "refused: no such account"};
    // Changes are collected first and applied after the loop, so one bad pair leaves all of the
    // account's permissions as they were.
    std::vector<std::pair<std::string, std::string>> changes;
    for (const Param& pair : parseParams(attribute->value)) {
        const std::string value = toUpper(pair.value);
        // The parsed name is in capitals and compared exactly, so the permissions in a state have
        // to be in capitals to be settable.
        const bool known = std::any_of(pin["permissions"].begin(), pin["permissions"].end(),
                                       [&](const Json& name) { return text(name) == pair.name; });
        if (!known || !pair.hasValue || (value != "ON" && value != "OFF"))
            return {pinResult(false), std::nullopt, std::nullopt,
                    "refused: " + pair.name +
                        " is not a permission of the device or its value is not ON or OFF"};
        changes.emplace_back(pair.name, value);
    }
    for (const auto& [name, value] : changes)
        (*account)[name] = value;
    return {pinResult(true), std::nullopt, std::nullopt, "permissions set"};
}

} // namespace devsim
