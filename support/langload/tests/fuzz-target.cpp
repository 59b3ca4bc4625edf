// The fuzz entry point: the language loader's promises, for the fixed-seed test and for libFuzzer.
#include "fuzz-target.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "langload/langload.h"
#include "languages.h"
#include "platform/os/loader.h"
#include "platform/os/runtime.h"
#include "search.h"
#include "testsupport/fuzz-driver.h"

namespace langload_fuzz {
namespace {

constexpr const char* kPattern = "LangFuzz%s.dll";
constexpr const char* kMultiName = "LangFuzzENU.dll";

// The resources of a module as the bytes give them, and the list the module points at.
struct Resources {
    std::vector<std::string> texts;
    std::vector<std::vector<std::string>> controlTexts;
    std::vector<std::vector<VQ_DIALOG_CONTROL>> controls;
    std::vector<LANGLOAD_RESOURCE> list;
};

class Reader {
public:
    Reader(const std::string& bytes) : m_bytes(bytes) {}
    bool more() const { return m_pos < m_bytes.size(); }
    uint8_t byte() { return more() ? static_cast<uint8_t>(m_bytes[m_pos++]) : 0; }
    uint16_t word() { return static_cast<uint16_t>(byte() | byte() << 8); }
    std::string text(size_t length) {
        length = std::min(length, m_bytes.size() - m_pos);
        std::string t = m_bytes.substr(m_pos, length);
        m_pos += length;
        return t;
    }

private:
    std::string m_bytes;
    size_t m_pos = 0;
};

// Up to 24 resources: a type (mostly string or dialog), an id (mostly one of a few), a language
// (mostly English or German), the bytes, and a dialog's controls.
void decode(const std::string& bytes, Resources& r) {
    Reader in(bytes);
    static const WORD kTypes[] = {LANGLOAD_TYPE_STRING, LANGLOAD_TYPE_DIALOG, LANGLOAD_TYPE_STRING,
                                  LANGLOAD_TYPE_VERSION};
    while (in.more() && r.texts.size() < 24) {
        const uint8_t head = in.byte();
        LANGLOAD_RESOURCE res{};
        res.type = (head & 0x80) ? in.byte() : kTypes[head & 3];
        res.id = (head & 0x40) ? in.word() : static_cast<WORD>(100 + ((head >> 2) & 7));
        res.language = (head & 0x20) ? in.word() : ((head & 0x10) ? 0x407 : 0x409);
        r.texts.push_back(in.text(in.byte()));
        r.controlTexts.emplace_back();
        r.controls.emplace_back();
        if (res.type == LANGLOAD_TYPE_DIALOG) {
            for (int n = in.byte() % 4; n > 0; --n) {
                r.controlTexts.back().push_back(in.text(in.byte() % 16));
                r.controls.back().push_back({in.word(), nullptr, nullptr});
            }
        }
        r.list.push_back(res);
    }
    for (size_t i = 0; i < r.list.size(); ++i) {
        r.list[i].data = r.texts[i].c_str();
        r.list[i].size = static_cast<DWORD>(r.texts[i].size());
        for (size_t c = 0; c < r.controls[i].size(); ++c) {
            r.controls[i][c].className = r.controlTexts[i][c].c_str();
            r.controls[i][c].objectName = r.controlTexts[i][c].c_str();
        }
        r.list[i].controlCount = static_cast<DWORD>(r.controls[i].size());
        r.list[i].controls = r.controls[i].empty() ? nullptr : r.controls[i].data();
    }
}

struct Module {
    Module() {
        base = platform::os::loadModule(kMultiName); // kept loaded: the data stays
        data = static_cast<LANGLOAD_MODULE*>(
            base ? platform::os::moduleSymbol(base, LANGLOAD_MODULE_SYMBOL) : nullptr);
    }
    HMODULE base = nullptr;
    LANGLOAD_MODULE* data = nullptr;
};

Module& module() {
    static Module m;
    return m;
}

// The first resource of type and id (in a language, when given), in list order.
const LANGLOAD_RESOURCE* first(const Resources& r, WORD type, WORD id, int language = -1) {
    for (const LANGLOAD_RESOURCE& res : r.list) {
        if (res.type == type && res.id == id && (language < 0 || res.language == language)) {
            return &res;
        }
    }
    return nullptr;
}

// What a string look-up copies of a resource into a buffer of size bytes.
std::string copied(const LANGLOAD_RESOURCE* res, int size) {
    if (!res || res->size == 0) {
        return "";
    }
    size_t n = std::min<size_t>(res->size, static_cast<size_t>(size) - 1);
    while (n > 0 && n < res->size && (static_cast<unsigned char>(res->data[n]) & 0xC0) == 0x80) {
        --n;
    }
    return std::string(res->data, n);
}

// Every string and template id of the list, and ids next to them.
std::set<WORD> idsOf(const Resources& r) {
    std::set<WORD> ids = {1, 100, 65535};
    for (const LANGLOAD_RESOURCE& res : r.list) {
        ids.insert(res.id);
        ids.insert(static_cast<WORD>(res.id + 1));
    }
    return ids;
}

const char* intResource(int id) {
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(id));
}

// The look-ups of a module against the resource each must give (find(type, id) names it).
template <typename Find>
std::string checkLookups(HMODULE h, const Resources& r, const Find& find, const char* how) {
    for (WORD id : idsOf(r)) {
        for (int size : {1, 3, 512}) {
            std::vector<char> out(static_cast<size_t>(size), 'x');
            const int n = VQLoadString(h, id, out.data(), size);
            const std::string expected = copied(find(LANGLOAD_TYPE_STRING, id, true), size);
            if (n != static_cast<int>(expected.size()) ||
                std::string(out.data(), static_cast<size_t>(n)) != expected ||
                out[static_cast<size_t>(n)] != '\0') {
                return std::string(how) + ": string " + std::to_string(id) +
                       " other than its resource's text (buffer " + std::to_string(size) + ")";
            }
        }
        VQ_DIALOG_TEMPLATE dialog{};
        const std::string name = "#" + std::to_string(id);
        const LANGLOAD_RESOURCE* res = find(LANGLOAD_TYPE_DIALOG, id, false);
        const BOOL found = VQGetDialogTemplate(h, name.c_str(), &dialog);
        if (found != (res != nullptr) ||
            (res && (dialog.uiXml != res->data || dialog.uiXmlSize != res->size ||
                     dialog.controlCount != res->controlCount || dialog.controls != res->controls ||
                     dialog.language != res->language))) {
            return std::string(how) + ": template " + name + " other than its resource";
        }
        // By number as well (0 would be no name at all).
        VQ_DIALOG_TEMPLATE same{};
        if (id != 0 && (VQGetDialogTemplate(h, intResource(id), &same) != found ||
                        (found && same.uiXml != dialog.uiXml))) {
            return std::string(how) + ": template " + std::to_string(id) +
                   " found otherwise by number than by name";
        }
    }
    return "";
}

// A template name: "#" and a decimal id up to 65535, nothing else.
bool templateName(const std::string& name) {
    if (name.size() < 2 || name.size() > 6 || name[0] != '#' ||
        name.find_first_not_of("0123456789", 1) != std::string::npos) {
        return false;
    }
    return std::stoul(name.substr(1)) <= 0xFFFF;
}

std::string checkPattern(const std::string& pattern) {
    const size_t percent = pattern.find('%');
    const bool byRule =
        platform::os::isBareFileName(pattern) && pattern.find("..") == std::string::npos &&
        (percent == std::string::npos || (pattern.compare(percent, 2, "%s") == 0 &&
                                          pattern.find('%', percent + 1) == std::string::npos));
    if (langload::acceptablePattern(pattern) != byRule) {
        return byRule ? "a pattern refused that the rule takes"
                      : "a pattern taken that the rule refuses";
    }
    if (!byRule) {
        return "";
    }
    auto filled = [&](const std::string& part) {
        return percent == std::string::npos
                   ? pattern
                   : pattern.substr(0, percent) + part + pattern.substr(percent + 2);
    };
    const std::vector<std::string> names = langload::candidateNames(pattern, {0x409, 0x407});
    const std::vector<std::string> expected = {filled("ENU"), filled("DEU"), filled("EN"),
                                               filled("DE"), filled("LOC")};
    if (names != expected) {
        return "names tried for a pattern other than its languages'";
    }
    // The pattern's own name checked again: "%s" filled with an abbreviation stays acceptable.
    for (const std::string& name : names) {
        if (!platform::os::isBareFileName(name)) {
            return "a name tried that is no bare file name";
        }
    }
    return "";
}

// A text as a template name: found only as "#" and the number of a template the module holds.
std::string checkTemplateName(HMODULE h, const Resources& r, const std::string& name) {
    VQ_DIALOG_TEMPLATE dialog{};
    const bool found = VQGetDialogTemplate(h, name.c_str(), &dialog) != 0;
    const bool expected =
        templateName(name) &&
        first(r, LANGLOAD_TYPE_DIALOG, static_cast<WORD>(std::stoul(name.substr(1))));
    return found == expected ? "" : "a template name read otherwise than \"#\" and its number";
}

} // namespace

std::unique_ptr<testsupport::TempSuite> makeSuite() {
    auto suite = std::make_unique<testsupport::TempSuite>();
    suite->addModule("langfuzzmodule", "liblangfuzzenu.so");
    // English is the user's language, and the only candidate.
    ::setenv("LANG", "C", 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    return suite;
}

std::string check(const uint8_t* data, size_t size) {
    Module& m = module();
    if (!m.data) {
        return "the fuzz module did not load: " + platform::os::moduleLoadError();
    }
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const size_t nul = bytes.find('\0');
    if (std::string broken = checkPattern(bytes.substr(0, std::min<size_t>(nul, 80)));
        !broken.empty()) {
        return broken;
    }

    Resources r;
    decode(nul == std::string::npos ? std::string() : bytes.substr(nul + 1), r);
    m.data->resourceCount = static_cast<DWORD>(r.list.size());
    m.data->resources = r.list.empty() ? nullptr : r.list.data();
    std::string broken;

    // Loaded for the user's language: any language of an id, the first in the list.
    if (HMODULE h = VQLoadLanguageDLL(kPattern)) {
        broken = checkLookups(
            h, r, [&](WORD type, WORD id, bool) { return first(r, type, id); }, "one language");
        if (broken.empty()) {
            broken = checkTemplateName(h, r, bytes.substr(0, std::min<size_t>(nul, 80)));
        }
        VQFreeLanguageDLL(h);
    } else {
        broken = "the module did not load for its language";
    }

    // Registered as a multi-language module: languages told apart when the first resource that
    // is no version comes in two or more, else the English offset added to every id.
    if (HMODULE h = broken.empty() ? VQLoadLanguageDLL(kPattern) : nullptr) {
        const LANGLOAD_RESOURCE* head = nullptr;
        for (const LANGLOAD_RESOURCE& res : r.list) {
            if (res.type != LANGLOAD_TYPE_VERSION) {
                head = &res;
                break;
            }
        }
        int copies = 0;
        for (const LANGLOAD_RESOURCE& res : r.list) {
            copies += head && res.type == head->type && res.id == head->id ? 1 : 0;
        }
        const bool byLanguage = copies >= 2;
        const uint16_t offset = langload::builtInOffset(0x409).value_or(0);
        if (VQSetMultiinfTable(h, kMultiName) != h) {
            broken = "the module did not register";
        } else {
            broken = checkLookups(
                h, r,
                [&](WORD type, WORD id, bool string) -> const LANGLOAD_RESOURCE* {
                    const LANGLOAD_RESOURCE* res =
                        byLanguage ? first(r, type, id, 0x409)
                                   : first(r, type, static_cast<WORD>(id + offset));
                    // A string look-up takes no empty text.
                    return string && res && res->size == 0 ? nullptr : res;
                },
                byLanguage ? "by language" : "by offset");
        }
        VQFreeLanguageDLL(h);
    }
    m.data->resourceCount = 0;
    m.data->resources = nullptr;
    return broken;
}

} // namespace langload_fuzz

SUITE_FUZZ_ENTRY_POINT_IN_SUITE(langload_fuzz::check, langload_fuzz::makeSuite)
