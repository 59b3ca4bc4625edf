// The file-backed key store that stands in for the registry.
//
// Each hive is one UTF-8 text file: the user's is <configFolder>/registry.ini, the machine's
// $VERIRID_MACHINE_REGISTRY when set, else <suiteFolder>/registry-machine.ini, read and changed
// as the suite folder's settings files are (settingsReadPath, settingsWritePath). The format:
//
//   ; comment lines and blank lines are ignored
//   [Software\Veririd\usbport]        one section per key, its full path, parents before children
//   Timeout=dword:00001388            a 32-bit value, eight hex digits
//   @=sz:default text                 "@" names the key's default value; sz is text
//   Names=multi_sz:first%00second%00  several texts, each ended by %00
//   Data=binary:0102ff                raw bytes in hex
//   Other=t2:41420000                 any other type number, raw bytes in hex
//
// Key path components, value names and text data are escaped: '%', control bytes and DEL are
// written %XX; names and components also escape "[]=;@" and a leading or trailing space, so a
// line always splits unambiguously at its first '=' and its type at the first ':'. Bytes from
// 0x80 up stand as they are, so UTF-8 text stays readable. Keys and values appear in the order
// they were created. Paths and names compare without case (ASCII).
//
// Reads parse the file afresh. Every change takes the file's update lock, re-reads the file,
// applies the change and replaces the file atomically, so processes see each other's changes and
// no change is lost to a concurrent one.
#include "platform/os/registry.h"

#include <cstdlib>
#include <cstring>

#include "platform/os/atomic-file.h"
#include "platform/os/lasterror.h"
#include "platform/os/log.h"
#include "platform/os/runtime.h"
#include "posix-util.h"

namespace platform::os {

namespace {

using detail::equalsNoCase;

// One value as held in memory. The empty name is the key's default value, and bytes holds the raw
// data whatever the type: a dword is four bytes, lowest first, and text is its unescaped
// characters.
struct StoredValue {
    std::string name;
    ValueType type;
    std::string bytes;
};

struct StoredKey {
    std::string path; // components joined by '\', no leading or trailing separator
    std::vector<StoredValue> values;
};

constexpr char kHex[] = "0123456789abcdef";

// Works byte by byte, so UTF-8 sequences pass through untouched. With isName set, the name " a=b"
// becomes "%20a%3db": the first space and the "=" are escaped, while a space in the middle would
// stay. Escaping "%" itself is what lets decodePercentEscapes restore the exact text.
std::string escape(std::string_view text, bool isName) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool special = c < 0x20 || c == 0x7F || c == '%';
        if (isName) {
            // These characters carry meaning on a line: an unescaped leading ";" would read back
            // as a comment, a leading "[" could read as a section, and a lone "@" as the default
            // value. Outer spaces are escaped because decodeValue trims the name.
            special = special || std::strchr("[]=;@", c) != nullptr ||
                      (c == ' ' && (i == 0 || i + 1 == text.size()));
        }
        if (special) {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

std::string toHex(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    return out;
}

// Gives nothing for an odd number of digits or a character that is not a hex digit. Empty text is
// valid and gives empty bytes, so a zero-length value survives a round trip.
std::optional<std::string> fromHex(std::string_view text) {
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = detail::hexDigit(text[i]);
        int lo = detail::hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

// The canonical form of a key path: empty components (doubled, leading or trailing '\') dropped.
std::string normalizeKey(std::string_view key) {
    std::string out;
    size_t pos = 0;
    // The bound is inclusive so that the last component, which has no separator after it, goes
    // through the same steps; pos then becomes key.size() + 1 and ends the loop. For
    // "\Software\\Veririd" the parts are "", "Software", "" and "Veririd", giving
    // "Software\Veririd". Letter case is kept.
    while (pos <= key.size()) {
        size_t sep = key.find('\\', pos);
        if (sep == std::string_view::npos) {
            sep = key.size();
        }
        std::string_view part = key.substr(pos, sep - pos);
        if (!part.empty()) {
            if (!out.empty()) {
                out.push_back('\\');
            }
            out.append(part);
        }
        pos = sep + 1;
    }
    return out;
}

// True when path lies below parent (at any depth); "" is the parent of everything.
bool isBelow(std::string_view path, std::string_view parent) {
    if (parent.empty()) {
        return !path.empty();
    }
    // The separator check stops "Software\Ver" from counting as the parent of "Software\Veririd".
    // Requiring a longer path also means a key is not below itself, so removeKey tests for
    // equality separately.
    return path.size() > parent.size() && path[parent.size()] == '\\' &&
           equalsNoCase(path.substr(0, parent.size()), parent);
}

// Builds the line that decodeValue reads back, without the newline. A value really named "@" is
// escaped to "%40", so it cannot be confused with the default value.
std::string encodeValue(const StoredValue& v) {
    std::string line = v.name.empty() ? "@" : escape(v.name, true);
    line.push_back('=');
    switch (v.type) {
    case ValueType::String:
        line += "sz:" + escape(v.bytes, false);
        break;
    case ValueType::MultiString:
        line += "multi_sz:" + escape(v.bytes, false);
        break;
    case ValueType::Dword:
        // Only a dword of exactly four bytes has an eight-digit form. The bytes 88 13 00 00 are
        // folded from the last to the first, giving 0x1388 and the text "00001388". Any other
        // length falls through to the raw hex form below, which keeps the bytes as they are.
        if (v.bytes.size() == 4) {
            uint32_t n = 0;
            for (int i = 3; i >= 0; --i) {
                n = (n << 8) | static_cast<unsigned char>(v.bytes[static_cast<size_t>(i)]);
            }
            char text[16];
            std::snprintf(text, sizeof text, "%08x", n);
            line += "dword:";
            line += text;
            break;
        }
        line += "t4:" + toHex(v.bytes);
        break;
    case ValueType::Binary:
        line += "binary:" + toHex(v.bytes);
        break;
    default:
        line += "t" + std::to_string(static_cast<uint32_t>(v.type)) + ":" + toHex(v.bytes);
        break;
    }
    return line;
}

// Parses one value line, or gives nothing when it is malformed. Names and type words are trimmed,
// but sz and multi_sz data is not, because blanks around text belong to the value.
std::optional<StoredValue> decodeValue(std::string_view line) {
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view rawName = detail::trimBlanks(line.substr(0, eq));
    std::string_view rest = line.substr(eq + 1);
    size_t colon = rest.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view type = detail::trimBlanks(rest.substr(0, colon));
    std::string_view data = rest.substr(colon + 1);
    StoredValue v;
    // A bare "@" leaves the name empty, which marks the default value. A name that is blank or
    // decodes to nothing is rejected, so "@" is the one spelling of the default value.
    if (rawName != "@") {
        std::optional<std::string> name = decodePercentEscapes(rawName);
        if (!name || name->empty()) {
            return std::nullopt;
        }
        v.name = *name;
    }
    std::optional<std::string> bytes;
    if (type == "sz" || type == "multi_sz") {
        v.type = type == "sz" ? ValueType::String : ValueType::MultiString;
        bytes = decodePercentEscapes(data);
    } else if (type == "dword") {
        data = detail::trimBlanks(data);
        char* end = nullptr;
        std::string digits(data);
        unsigned long n = std::strtoul(digits.c_str(), &end, 16);
        // At most eight digits keeps the number within 32 bits, and the check on end rejects
        // trailing characters that are not hex.
        if (digits.empty() || digits.size() > 8 || *end != '\0') {
            return std::nullopt;
        }
        v.type = ValueType::Dword;
        bytes = RegistryValue::dword(static_cast<uint32_t>(n)).bytes;
    } else if (type == "binary") {
        v.type = ValueType::Binary;
        bytes = fromHex(detail::trimBlanks(data));
    } else if (type.size() > 1 && type[0] == 't') {
        std::string digits(type.substr(1));
        char* end = nullptr;
        unsigned long n = std::strtoul(digits.c_str(), &end, 10);
        if (*end != '\0' || n > 0xFFFFFFFFul) {
            return std::nullopt;
        }
        // The number is kept even when no enumerator matches it, and encodeValue's default branch
        // writes it back in the same form.
        v.type = static_cast<ValueType>(n);
        bytes = fromHex(detail::trimBlanks(data));
    }
    // Reached with no bytes both when the data failed to decode and when the type word matched no
    // branch. In the second case v.type was never set, so v must not be used before this check.
    if (!bytes) {
        return std::nullopt;
    }
    v.bytes = std::move(*bytes);
    return v;
}

// The parsed contents of one hive. Callers parse a file into a Store, look up or change keys and
// values, and serialize it again. Lookups hand out pointers into the vectors, which stay valid
// only until keys or values are added or removed.
class Store {
public:
    // Does not fail on bad lines: each one is logged and passed over. Comments, blank lines and
    // skipped lines are not held in the store, so the next change to the hive writes the file
    // without them.
    static std::optional<Store> parse(std::string_view data, const std::string& file) {
        Store store;
        // Points into m_keys, which ensureKey may reallocate, so it is set again from ensureKey's
        // result at every section line and not used across one.
        StoredKey* current = nullptr;
        size_t pos = 0;
        size_t lineNo = 0;
        while (pos < data.size()) {
            size_t lf = data.find('\n', pos);
            std::string_view line =
                data.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
            pos = lf == std::string_view::npos ? data.size() : lf + 1;
            ++lineNo;
            // Accepts files with CRLF line ends. A carriage return that belongs to a text value is
            // stored as "%0d", so it is not lost here.
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            std::string_view t = detail::trimBlanks(line);
            if (t.empty() || t[0] == ';') {
                continue;
            }
            if (t[0] == '[' && t.back() == ']') {
                std::optional<std::string> path = decodePercentEscapes(t.substr(1, t.size() - 2));
                std::string normal = path ? normalizeKey(*path) : std::string();
                // A section that cannot be decoded, or names no key, clears current, so the values
                // under it are skipped rather than added to the key before it. A repeated section
                // finds the existing key and adds to it.
                current = normal.empty() ? nullptr : &store.ensureKey(normal);
                if (!current) {
                    skipped(file, lineNo);
                }
                continue;
            }
            // Passes the untrimmed line, since t has lost any trailing blanks that belong to a
            // text value.
            std::optional<StoredValue> value = current ? decodeValue(line) : std::nullopt;
            if (!value) {
                skipped(file, lineNo);
                continue;
            }
            // When a name occurs twice under a key, compared without case, the first one wins.
            if (!findValue(*current, value->name)) {
                current->values.push_back(std::move(*value));
            }
        }
        return store;
    }

    // Writes the keys in m_keys order. That puts parents before children, because ensureKey adds
    // them that way.
    std::string serialize() const {
        std::string out = "; Veririd registry store: [key path], then name=type:data lines.\n";
        for (const StoredKey& key : m_keys) {
            std::string path;
            std::string_view rest = key.path;
            for (;;) {
                // Each component is escaped on its own: the separators stay plain, and the rule
                // for leading and trailing spaces applies to every component, not just to the ends
                // of the whole path.
                size_t sep = rest.find('\\');
                path += escape(rest.substr(0, sep), true);
                if (sep == std::string_view::npos) {
                    break;
                }
                path.push_back('\\');
                rest.remove_prefix(sep + 1);
            }
            out += "\n[" + path + "]\n";
            for (const StoredValue& v : key.values) {
                out += encodeValue(v);
                out.push_back('\n');
            }
        }
        return out;
    }

    // Expects a path already put through normalizeKey. An empty path finds nothing, because
    // callers of ensureKey never pass one.
    StoredKey* findKey(std::string_view path) {
        for (StoredKey& key : m_keys) {
            if (equalsNoCase(key.path, path)) {
                return &key;
            }
        }
        return nullptr;
    }

    // The key, created with its missing parents (parents first).
    StoredKey& ensureKey(const std::string& path) {
        // For "A\B\C" the prefixes tried are "A", "A\B" and "A\B\C", and each one not found is
        // appended. Keys already present keep their spelling. The path must be normalized and not
        // empty, or a key with an empty path or component would be stored.
        size_t pos = 0;
        for (;;) {
            size_t sep = path.find('\\', pos);
            std::string prefix = path.substr(0, sep);
            if (!findKey(prefix)) {
                m_keys.push_back(StoredKey{prefix, {}});
            }
            if (sep == std::string::npos) {
                // Looked up again because the appends above may have moved the vector's elements.
                return *findKey(path);
            }
            pos = sep + 1;
        }
    }

    // Removes the key and everything below it; true when anything was removed.
    bool removeKey(std::string_view path) {
        size_t before = m_keys.size();
        std::erase_if(m_keys, [&](const StoredKey& key) {
            return equalsNoCase(key.path, path) || isBelow(key.path, path);
        });
        return m_keys.size() != before;
    }

    std::vector<std::string> children(std::string_view parent) const {
        std::vector<std::string> names;
        for (const StoredKey& key : m_keys) {
            if (!isBelow(key.path, parent)) {
                continue;
            }
            // isBelow has established that a separator follows the parent, so skipping one
            // character past it stays inside the path. The top level has no separator to skip.
            std::string_view rest =
                std::string_view(key.path).substr(parent.empty() ? 0 : parent.size() + 1);
            std::string child(rest.substr(0, rest.find('\\')));
            bool known = false;
            for (const std::string& name : names) {
                known = known || equalsNoCase(name, child);
            }
            if (!known) {
                names.push_back(child);
            }
        }
        return names;
    }

    // An empty name finds the default value.
    static StoredValue* findValue(StoredKey& key, std::string_view name) {
        for (StoredValue& v : key.values) {
            if (equalsNoCase(v.name, name)) {
                return &v;
            }
        }
        return nullptr;
    }

private:
    static void skipped(const std::string& file, size_t lineNo) {
        logMessage(LogLevel::Warning, "registry",
                   file + ": line " + std::to_string(lineNo) + " is not understood and is ignored");
    }

    // Creation order, parents before children, with no two paths equal when compared without case.
    // New keys go in through ensureKey, which keeps both rules.
    std::vector<StoredKey> m_keys;
};

// Gives an empty string when the folder is not known; callers check for that before resolving the
// path further. An environment variable set to an empty value counts as unset.
std::string hiveFile(Hive hive) {
    if (hive == Hive::LocalMachine) {
        const char* file = std::getenv("VERIRID_MACHINE_REGISTRY");
        if (file && *file) {
            return file;
        }
        std::filesystem::path suite = suiteFolder();
        return suite.empty() ? std::string() : (suite / "registry-machine.ini").string();
    }
    std::filesystem::path config = configFolder();
    return config.empty() ? std::string() : (config / "registry.ini").string();
}

// The hive's contents; a missing file is an empty store, an unreadable one is nothing.
std::optional<Store> loadStore(const std::string& file) {
    if (file.empty()) {
        setLastError(kErrorPathNotFound);
        return std::nullopt;
    }
    std::optional<std::string> data = readWholeFile(file);
    if (!data) {
        // Only a missing file may count as empty. If any other read failure did, updateStore would
        // replace the existing hive with one holding just the new change.
        if (lastError() == kErrorFileNotFound) {
            return Store();
        }
        return std::nullopt;
    }
    return Store::parse(*data, file);
}

// Applies change to the hive under its update lock. change returns whether it changed anything.
// The machine's store in the suite folder is changed as the user's copy of it.
template <typename Change> bool updateStore(Hive hive, Change change) {
    try {
        std::string file = hiveFile(hive);
        if (file.empty()) {
            setLastError(kErrorPathNotFound);
            return false;
        }
        // The file to write may differ from the file to read: the lock and the replacement use
        // target, while the contents come from source.
        const std::filesystem::path target = settingsWritePath(file);
        if (target.empty()) {
            return false;
        }
        // Taken before the read path is resolved and the file is read. Reading first would let
        // another process write in between, and its change would then be overwritten.
        FileUpdateLock lock(target);
        if (!lock.owns()) {
            return false;
        }
        const std::filesystem::path source = settingsReadPath(file);
        std::optional<Store> store = loadStore(source.string());
        if (!store) {
            return false;
        }
        int result = change(*store); // -1 failed, 0 unchanged, 1 changed
        // Nothing is written in either case. Unchanged counts as success; on -1 the change
        // callback has to set the last error itself, since none is set here.
        if (result <= 0) {
            return result == 0;
        }
        // The 0666 mode applies only to the machine hive when it is read from the same path it is
        // written to. The user's hive, or a machine hive read from elsewhere, is written with
        // 0600.
        const bool shared = hive == Hive::LocalMachine && source == target;
        return writeFileAtomically(target, store->serialize(), shared ? 0666 : 0600);
    } catch (...) {
        setLastError(kErrorNotEnoughMemory);
        return false;
    }
}

// Takes no lock: changes replace the file atomically, so a reader gets either the old contents or
// the new, not a mixture. On failure the last error is set and nothing is returned.
std::optional<Store> readHive(Hive hive) {
    try {
        const std::string file = hiveFile(hive);
        // An empty name goes straight to loadStore, which turns it into kErrorPathNotFound.
        return loadStore(file.empty() ? file : settingsReadPath(file).string());
    } catch (...) {
        setLastError(kErrorNotEnoughMemory);
        return std::nullopt;
    }
}

} // namespace

RegistryValue RegistryValue::string(std::string_view text) {
    return RegistryValue{ValueType::String, std::string(text)};
}

// Stores the lowest byte first whatever the host's byte order: 5000, which is 0x1388, becomes 88
// 13 00 00. asDword and encodeValue depend on this order.
RegistryValue RegistryValue::dword(uint32_t value) {
    std::string bytes(4, '\0');
    for (size_t i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return RegistryValue{ValueType::Dword, bytes};
}

RegistryValue RegistryValue::binary(std::string_view data) {
    return RegistryValue{ValueType::Binary, std::string(data)};
}

// Does not convert: another type, or a dword whose data is not four bytes long, gives nothing.
std::optional<uint32_t> RegistryValue::asDword() const {
    if (type != ValueType::Dword || bytes.size() != 4) {
        return std::nullopt;
    }
    uint32_t n = 0;
    for (int i = 3; i >= 0; --i) {
        // The cast to unsigned char matters where char is signed: without it the byte 0x88 would
        // widen to 0xFFFFFF88 and overwrite the higher bytes already gathered in n.
        n = (n << 8) | static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
    }
    return n;
}

std::optional<std::string> RegistryValue::asString() const {
    if (type != ValueType::String) {
        return std::nullopt;
    }
    // A text stored with its terminator reads without it.
    std::string text = bytes;
    // Strips every trailing NUL, not just one; a NUL inside the text stays.
    while (!text.empty() && text.back() == '\0') {
        text.pop_back();
    }
    return text;
}

namespace registry {

bool keyExists(Hive hive, std::string_view key) {
    std::string path = normalizeKey(key);
    std::optional<Store> store = readHive(hive);
    if (!store) {
        return false;
    }
    // The empty path is the hive's root, which has no entry in m_keys but exists whenever the hive
    // can be read.
    if (path.empty() || store->findKey(path)) {
        return true;
    }
    setLastError(kErrorFileNotFound);
    return false;
}

bool createKey(Hive hive, std::string_view key) {
    std::string path = normalizeKey(key);
    return updateStore(hive, [&](Store& store) {
        // An existing key, or the root, is a success that leaves the file unwritten.
        if (path.empty() || store.findKey(path)) {
            return 0;
        }
        store.ensureKey(path);
        return 1;
    });
}

bool deleteKey(Hive hive, std::string_view key) {
    std::string path = normalizeKey(key);
    // The root must be refused here: every path is below "", so removeKey would empty the whole
    // hive.
    if (path.empty()) {
        setLastError(kErrorAccessDenied);
        return false;
    }
    // Deleting a key that is not there returns 0 and so succeeds, unlike deleteValue, which fails
    // for a missing value.
    return updateStore(hive, [&](Store& store) { return store.removeKey(path) ? 1 : 0; });
}

// A missing key and a missing value give the same error. The result is a copy, because the store
// it was found in goes away on return.
std::optional<RegistryValue> getValue(Hive hive, std::string_view key, std::string_view name) {
    std::optional<Store> store = readHive(hive);
    if (!store) {
        return std::nullopt;
    }
    StoredKey* found = store->findKey(normalizeKey(key));
    StoredValue* value = found ? Store::findValue(*found, name) : nullptr;
    if (!value) {
        setLastError(kErrorFileNotFound);
        return std::nullopt;
    }
    return RegistryValue{value->type, value->bytes};
}

// Creates the key and its missing parents as needed. An existing value keeps its place and the
// spelling of its name; only its type and bytes change.
bool setValue(Hive hive, std::string_view key, std::string_view name, const RegistryValue& value) {
    std::string path = normalizeKey(key);
    if (path.empty()) {
        setLastError(kErrorInvalidParameter);
        return false;
    }
    return updateStore(hive, [&](Store& store) {
        StoredKey& target = store.ensureKey(path);
        if (StoredValue* existing = Store::findValue(target, name)) {
            // Skips the rewrite when nothing differs. No new key can be lost by this, since a key
            // just created by ensureKey has no values to match.
            if (existing->type == value.type && existing->bytes == value.bytes) {
                return 0;
            }
            existing->type = value.type;
            existing->bytes = value.bytes;
        } else {
            target.values.push_back(StoredValue{std::string(name), value.type, value.bytes});
        }
        return 1;
    });
}

bool deleteValue(Hive hive, std::string_view key, std::string_view name) {
    std::string path = normalizeKey(key);
    return updateStore(hive, [&](Store& store) {
        StoredKey* found = store.findKey(path);
        // Checked before the erase so that a missing key or value is reported as an error and the
        // file is left alone.
        if (!found || !Store::findValue(*found, name)) {
            setLastError(kErrorFileNotFound);
            return -1;
        }
        std::erase_if(found->values,
                      [&](const StoredValue& v) { return equalsNoCase(v.name, name); });
        return 1;
    });
}

// An empty key lists the top-level keys. A hive that cannot be read also gives an empty list, so
// the result alone does not tell failure from having no subkeys.
std::vector<std::string> subkeys(Hive hive, std::string_view key) {
    std::optional<Store> store = readHive(hive);
    return store ? store->children(normalizeKey(key)) : std::vector<std::string>();
}

std::vector<std::string> valueNames(Hive hive, std::string_view key) {
    std::optional<Store> store = readHive(hive);
    std::vector<std::string> names;
    if (store) {
        if (StoredKey* found = store->findKey(normalizeKey(key))) {
            for (const StoredValue& v : found->values) {
                // The default value, if set, appears as an empty name, which getValue accepts as
                // it is.
                names.push_back(v.name);
            }
        }
    }
    return names;
}

} // namespace registry
} // namespace platform::os
