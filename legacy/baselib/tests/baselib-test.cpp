// The driver-support library: port and printer typing (built-in tables and the driver's registry
// extensions), the paper-out texts, the status parser of this generation (PJL and binary
// frames), and the registry routines it shares with the port support library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "baselib/baselib.h"
#include "platform/os/lasterror.h"
#include "platform/os/registry.h"
#include "platform/spooler/spooler.h"
#include "portsupport/global-memory.h"
#include "testsupport/cupsd-fixture.h"
#include "testsupport/temp-suite.h"

namespace {

using namespace platform::os;

// A suite folder with a machine registry of its own; CUPS_SERVER names no server unless a test
// starts one.
class BaselibSuite {
public:
    BaselibSuite() {
        set("VERIRID_MACHINE_REGISTRY", (m_suite.path() / "registry-machine.ini").string());
        set("CUPS_SERVER", (m_suite.path() / "no-cups-here.sock").string());
    }
    // Variables that were set get their old value back, and those that were absent are removed
    // instead of being left empty. This runs before the members are destroyed, so the variables no
    // longer point into the folder when m_suite goes.
    ~BaselibSuite() {
        for (const auto& [name, value] : m_saved)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }

private:
    void set(const std::string& name, const std::string& value) {
        // getenv returns a pointer into the environment that the following setenv may invalidate,
        // so the old value is copied into m_saved first.
        const char* old = std::getenv(name.c_str());
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }

    // Declared ahead of m_saved and ready before the constructor's body runs, which needs its
    // path.
    testsupport::TempSuite m_suite;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Starting from 0xFFFF, which no port class uses, shows up a call that succeeds without writing
// its result.
DWORD portClass(const char* printer, const char* port) {
    DWORD c = 0xFFFF;
    EXPECT_TRUE(DeviceTypeCheck(printer, port, &c));
    return c;
}

TEST(BaselibTyping, PortNamesGiveTheirClass) {
    BaselibSuite suite;
    struct Case {
        const char* port;
        DWORD portClass;
    };
    // The cases cover each way to an answer. "VQ1USB003" loses only its trailing digits and keeps
    // the inner 1, "1234:" trims to nothing, "FILE:" is in no table, and the dotted names are
    // decided by their number of dots, where four is one too many.
    for (const Case& c :
         {Case{"LPT1:", 1}, Case{"USB001", 2}, Case{"usb002", 2}, Case{"VQ1USB003", 2},
          Case{"NC1USB1", 2}, Case{"LPTUSB3", 4}, Case{"PRNUSB1", 4}, Case{"192.168.1.20", 128},
          Case{"IP_192.168.1.20", 128}, Case{"FILE:", 0}, Case{"1234:", 0}, Case{"10.0.0.1.5", 0},
          Case{"", 0}})
        EXPECT_EQ(portClass(nullptr, c.port), c.portClass) << c.port;
    EXPECT_EQ(portClass(nullptr, nullptr), 0u);
    EXPECT_FALSE(DeviceTypeCheck(nullptr, "LPT1:", nullptr));
    EXPECT_EQ(lastError(), kErrorInvalidParameter);

    // A value other than 0 to start with, so that an output left untouched would not pass for a
    // result.
    DWORD type = 5;
    EXPECT_TRUE(PrinterTypeCheck(nullptr, "veririd arvel mfp 4200", &type));
    EXPECT_EQ(type, (60001u << 16) | 1u);
    EXPECT_TRUE(PrinterTypeCheck(nullptr, "Jorvath|LX 700|1200", &type));
    EXPECT_EQ(type, (3u << 16) | 2u);
    // type still holds the result of the call before, so the 0 checked next must have been written
    // by this one.
    EXPECT_TRUE(PrinterTypeCheck(nullptr, "Unknown model", &type));
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(RegOpenPort("LPT1:", 1), 0u);
    EXPECT_EQ(UnregOpenPort("LPT1:", 1), 0u);
}

TEST(BaselibTyping, DriverRegistryExtendsTheTables) {
    BaselibSuite suite;
    testsupport::Cupsd cups;
    cups.addRawQueue("Office", "socket://127.0.0.1:9");
    cups.useForThisProcess();
    // The registry extensions hang below the driver's name, not the queue's. The test therefore
    // asks the spooler for the driver of "Office" and builds its keys from that.
    auto queue = platform::spooler::findPrinterQueue("Office");
    ASSERT_TRUE(queue) << cups.errorLog();
    const std::string driverKey = "Software\\Veririd\\" + queue->driverName;
    registry::setValue(Hive::LocalMachine, driverKey + "\\AddPort\\MYPORT", "Type1",
                       RegistryValue::dword(2));
    // The subkey exists but carries its number under a name that is not Type1, so it must not
    // yield a class.
    registry::setValue(Hive::LocalMachine, driverKey + "\\AddPort\\NOCLASS", "Other",
                       RegistryValue::dword(2));
    registry::setValue(Hive::LocalMachine, driverKey + "\\AddPrinter\\My Model", "Type1",
                       RegistryValue::dword(7));
    // Chosen to be wider than 16 bits: only the low word, 3, may reach the result.
    registry::setValue(Hive::LocalMachine, driverKey + "\\AddPrinter\\My Model", "Type2",
                       RegistryValue::dword(0x10003));
    // This model has no Type2, so looking it up has to end in 0, not in type 7 with an empty
    // subtype.
    registry::setValue(Hive::LocalMachine, driverKey + "\\AddPrinter\\Half", "Type1",
                       RegistryValue::dword(7));

    // The subkey is MYPORT; the 3 is trimmed from the port name before the comparison.
    EXPECT_EQ(portClass("Office", "MYPORT3"), 2u);
    EXPECT_EQ(portClass("Office", "NOCLASS1"), 0u) << "a subkey without Type1 is passed over";
    EXPECT_EQ(portClass(nullptr, "MYPORT3"), 0u) << "only for printers of that driver";
    DWORD type = 0;
    // Written as "My Model" in the registry, so the case-blind comparison applies to subkey names
    // as well.
    EXPECT_TRUE(PrinterTypeCheck("Office", "MY MODEL", &type));
    EXPECT_EQ(type, (7u << 16) | 3u);
    EXPECT_TRUE(PrinterTypeCheck("Office", "Half", &type));
    EXPECT_EQ(type, 0u);

    char* driver = nullptr;
    // This routine returns the error code itself, with 0 for success, unlike the BOOL exports. The
    // name it hands out belongs to the caller and is released with globalFree below.
    ASSERT_EQ(GetOriginalDriverName("Office", &driver), 0u);
    EXPECT_EQ(std::string(driver), queue->driverName);
    portsupport::gmem::globalFree(driver);
    EXPECT_EQ(GetOriginalDriverName(nullptr, &driver), DWORD{kErrorInvalidParameter});
    EXPECT_EQ(GetOriginalDriverName("Office", nullptr), DWORD{kErrorInvalidParameter});

    DWORD value = 42, size = sizeof value;
    // Type 4 is REG_DWORD, and the last argument is the size of the data in bytes.
    ASSERT_TRUE(SetSoftwareDataToRegistory("Office", "Menu", nullptr, "Value", 4, &value, 4));
    // The null second key part shows up in the stored path as "0.0". The test looks at the
    // registry directly, so a writer and a reader that agreed on a wrong path would not pass.
    EXPECT_TRUE(registry::getValue(Hive::LocalMachine, driverKey + "\\Menu\\0.0", "Value"));
    // Cleared so that the 42 checked below can only come from the read.
    value = 0;
    ASSERT_TRUE(GetSoftwareDataFromRegistory("Office", "Menu", nullptr, "Value", &value, &size));
    EXPECT_EQ(value, 42u);
}

TEST(BaselibSettings, SoftwareSettingsLiveUnderVeririd) {
    BaselibSuite suite;
    // With neither printer nor key parts, the settings lie directly in the Common key.
    registry::setValue(Hive::LocalMachine, "Software\\Veririd\\Common", "A",
                       RegistryValue::dword(1));
    DWORD value = 0, size = sizeof value;
    ASSERT_TRUE(GetSoftwareDataFromRegistory(nullptr, nullptr, nullptr, "A", &value, &size));
    EXPECT_EQ(value, 1u);
    EXPECT_FALSE(GetSoftwareDataFromRegistory(nullptr, "Missing", nullptr, "A", &value, &size));
    EXPECT_FALSE(registry::keyExists(Hive::LocalMachine, "Software\\Veririd\\Common\\Missing"))
        << "a read creates no key";
    // Printer data has no counterpart to the Common key: without a printer the call fails with an
    // invalid printer name.
    EXPECT_FALSE(GetPrinterDataFromRegistory(nullptr, "TransferMode", &value, &size));
    EXPECT_EQ(lastError(), DWORD{kErrorInvalidPrinterName});

    MODULE_VERSION_INFORMATION info{};
    info.size = 48;
    EXPECT_FALSE(GetModuleVersionInformation(nullptr, nullptr, &info));
    EXPECT_EQ(lastError(), DWORD{kErrorInvalidPrinterName});
    EXPECT_FALSE(FreeModuleVersionInformation(nullptr));
}

TEST(BaselibPaperOut, PanelTextsByTheirSlash) {
    struct Case {
        std::string text;
        BOOL paperOut;
    };
    // "TRAY 1  " is eight characters long, so its slash stands at offset 8 and the text behind it
    // counts. The texts with a slash at 16 are padded with blanks and compared from their start.
    // The rest fail through wrong case, a missing last letter, another message, or a slash that is
    // absent or stands at offset 4 or 25.
    for (const Case& c : {
             Case{"TRAY 1  /PAPEROUT", TRUE},
             Case{"TRAY 1  /paperout", FALSE},
             Case{"TRAY 1  /PAPEROU", FALSE},
             Case{"TRAY 1  /BRAK PAP", TRUE},
             Case{"PAPER OUT       /TRAY 2", TRUE},
             Case{"SLUT P\xD0 PAPPER  /1", TRUE},
             Case{"\xD6\xB3\xBC\xB6\xDE\x20\xB1\xD8\xCF\xBE\xDD     /X", TRUE},
             Case{"LOAD PAPER      /TRAY 2", FALSE},
             Case{"TRAY 1 CASSETTE LOW ABOUT/PAPEROUT", FALSE},
             Case{"PAPEROUT", FALSE},
             Case{"TRAY/PAPEROUT", FALSE},
         })
        EXPECT_EQ(PJL_CheckPaperOutString(c.text.data(), static_cast<DWORD>(c.text.size())),
                  c.paperOut)
            << c.text;
    EXPECT_FALSE(PJL_CheckPaperOutString(nullptr, 10));
    const std::string cut = "TRAY 1  /PAPEROUT";
    // Twelve bytes end after "/PAP". The slash is still found at offset 8, but what is left is too
    // short for a message.
    EXPECT_FALSE(PJL_CheckPaperOutString(cut.data(), 12)) << "the length bounds the text";
}

// text is empty for a null pointer and for an empty string alike; hasText keeps the two apart.
struct Entry {
    DWORD index, code;
    std::string text;
    bool hasText;
};
// A copy of one record in ordinary strings and vectors, so that tests can look at it after the
// list has been freed.
struct Record {
    DWORD code, online, kind;
    bool hasDisplay;
    std::string display;
    std::vector<Entry> entries;
};
// The -1 in count and pages is no possible result and so shows whether a call wrote them.
struct Parsed {
    BOOL ok = FALSE;
    DWORD error = 0;
    int kind = 0, count = -1, pages = -1;
    std::vector<Record> records;
};

// Every call starts from marks: a list pointer of 1, which is only compared and never followed,
// and a last error of 12345. A call that leaves an output or the error alone can then be told from
// one that sets it.
Parsed parse(const std::string& reply, int kind = 0) {
    Parsed p;
    p.kind = kind;
    STATUS_BUFFER* list = reinterpret_cast<STATUS_BUFFER*>(1);
    setLastError(12345);
    p.ok = GetStatusCodeFromReadData(&p.kind, reply.data(), static_cast<DWORD>(reply.size()), &list,
                                     &p.count, &p.pages);
    p.error = lastError();
    if (!p.ok) {
        EXPECT_EQ(list, reinterpret_cast<STATUS_BUFFER*>(1)) << "the list is left as it was";
        EXPECT_EQ(p.count, -1);
        return p;
    }
    // Each record is checked for its layout while it is copied. A display text starts directly
    // behind the record's fields and adds its length and a NUL to the size: "READY" adds 6 bytes.
    for (STATUS_BUFFER* r = list; r; r = r->next) {
        EXPECT_EQ(r->level, 0u) << "the reserved word";
        if (r->display) {
            EXPECT_EQ(r->size, sizeof(STATUS_BUFFER) + r->displayLength + 1);
            EXPECT_EQ(r->display, reinterpret_cast<char*>(r + 1));
        } else {
            EXPECT_EQ(r->size, sizeof(STATUS_BUFFER));
        }
        Record rec{r->code, r->online, r->kind, r->display != nullptr, r->display ? r->display : "",
                   {}};
        for (STATUS_ENTRY* e = r->entries; e; e = e->next)
            rec.entries.push_back({e->index, e->code, e->text ? e->text : "", e->text != nullptr});
        p.records.push_back(rec);
    }
    // The count handed out has to agree with the length of the chain.
    EXPECT_EQ(static_cast<int>(p.records.size()), p.count);
    EXPECT_TRUE(StatusBufferFree(list));
    return p;
}

// The opening line of a device status block. The tests append the block's lines and close it with
// a form feed.
const std::string kDevice = "@PJL USTATUS DEVICE\r\n";

TEST(BaselibStatus, PjlBlocks) {
    Parsed p = parse(kDevice + "CODE=10001\r\nDISPLAY=\"READY\"\r\nONLINE=TRUE\r\n\f");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.error, 0u);
    EXPECT_EQ(p.kind, STATUS_REPLY_PJL) << "kind 0 is replaced by the detected kind";
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.records[0].code, 10001u);
    EXPECT_EQ(p.records[0].display, "READY");
    EXPECT_EQ(p.records[0].online, 1u);
    // A PJL device block gives kind 2, the same number as STATUS_KIND_ITEM_FRAME. A record's kind
    // therefore has a meaning only together with the reply kind.
    EXPECT_EQ(p.records[0].kind, 2u);
    EXPECT_TRUE(p.records[0].entries.empty());

    // A kind of 7 is neither of the two parser numbers, so it is detected anew just as 0 is.
    p = parse(kDevice + "CODE=10001\r\nDISPLAY=\"READY\"\r\nCODE2=40021\r\nDISPLAY2=\"X\"\r\n"
                        "ONLINE=TRUE\r\n\f",
              7);
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.kind, STATUS_REPLY_PJL);
    // CODE becomes the code of the record itself; only CODE2 makes an entry, and it keeps its own
    // number 2 as the index although it is the first in the list.
    ASSERT_EQ(p.records[0].entries.size(), 1u);
    EXPECT_EQ(p.records[0].entries[0].index, 2u);
    EXPECT_EQ(p.records[0].entries[0].code, 40021u);
    EXPECT_EQ(p.records[0].entries[0].text, "X");

    // A block without a display text has none; the online value carries over from the block
    // before.
    p = parse("noise @PJL INFO QORSTATUS\r\nCODE=10023\r\nONLINE=TRUE\r\n\f" + kDevice +
              "CODE=40000\r\n\f");
    ASSERT_EQ(p.records.size(), 2u);
    // An INFO QORSTATUS block is told from a USTATUS DEVICE block by kind 4, and the noise ahead
    // of it does no harm.
    EXPECT_EQ(p.records[0].kind, 4u);
    EXPECT_FALSE(p.records[0].hasDisplay);
    EXPECT_EQ(p.records[1].code, 40000u);
    EXPECT_EQ(p.records[1].online, 1u);

    // Bare codes after ONLINE are further entries; one that is not five digits drops the block.
    p = parse(kDevice + "CODE=40000\r\nONLINE=FALSE\r\n41101\r\n10003\r\n\f");
    ASSERT_EQ(p.records.size(), 1u);
    // The bare codes are numbered from 1 in the order they arrive, so 41101 is entry 1 and 10003
    // is entry 2.
    ASSERT_EQ(p.records[0].entries.size(), 2u);
    EXPECT_EQ(p.records[0].entries[1].index, 2u);
    EXPECT_EQ(p.records[0].online, 0u);
    EXPECT_FALSE(parse(kDevice + "CODE=40000\r\nONLINE=FALSE\r\n4110\r\n\f").ok);
    EXPECT_FALSE(parse(kDevice + "ONLINE=TRUE\r\n41101\r\n\f").ok)
        << "a bare code needs the block's status";
}

TEST(BaselibStatus, MalformedAndEmptyReplies) {
    struct Case {
        const char* name;
        std::string reply;
        DWORD error;
        int pages;
    };
    // Error 0 marks a reply of a known form without a usable block, and 13 one of neither form. In
    // the second case CODE already is the first status, so CODE1 drops the block. The page reports
    // are counted although the call returns FALSE.
    for (const Case& c : {
             Case{"four digits", kDevice + "CODE=1000\r\nONLINE=TRUE\r\n\f", 0, 0},
             Case{"second status", kDevice + "CODE=10001\r\nCODE1=10002\r\n\f", 0, 0},
             Case{"display of another entry", kDevice + "CODE=10001\r\nDISPLAY2=\"X\"\r\n\f", 0, 0},
             Case{"page reports only", "@PJL USTATUS PAGE\r\n@PJL USTATUS PAGE\r\n\f", 0, 2},
             Case{"neither form", "no status at all", kErrorInvalidData, 0},
         }) {
        Parsed p = parse(c.reply);
        EXPECT_FALSE(p.ok) << c.name;
        EXPECT_EQ(p.error, c.error) << c.name;
        EXPECT_EQ(p.pages, c.pages) << c.name;
    }
    STATUS_BUFFER* list = nullptr;
    int kind = 0, count = 0;
    // The data pointer is valid here, so the length of 0 alone causes the refusal.
    EXPECT_FALSE(GetStatusCodeFromReadData(&kind, "x", 0, &list, &count, nullptr));
    EXPECT_EQ(lastError(), DWORD{kErrorInvalidParameter});
    EXPECT_FALSE(GetStatusCodeFromReadData(nullptr, "x", 1, &list, &count, nullptr));
    EXPECT_FALSE(StatusBufferFree(nullptr));
    EXPECT_EQ(lastError(), DWORD{kErrorInvalidParameter});
}

TEST(BaselibStatus, BinaryFrames) {
    // The length is given outright because frames may hold zero bytes, at which a string built
    // from the bare literal would stop.
    const std::string code("\x3C\x1D\x13\x03\x44\x12\x34", 7);
    // An item frame: "B" item, "A" item with the code, a second "A" item, two "C" items.
    const std::string items("\x3C\x1D\x11\x0F"
                            "B\x00\x01"
                            "A\x40\x21"
                            "A\x10\x01"
                            "C\x00\x00"
                            "C\x00\x00",
                            19);
    // Its two content bytes include 0x41, the letter of an "A" item. As the third byte is 0x20,
    // the frame must be passed over whole, without giving a code.
    const std::string other("\x3C\x1D\x20\x02\x41\x42", 6);
    // The two leading "x" bytes are skipped one at a time until a "<" is found.
    Parsed p = parse("xx" + other + code + items);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.kind, STATUS_REPLY_BINARY);
    ASSERT_EQ(p.records.size(), 2u);
    EXPECT_EQ(p.records[0].code, 0x1234u);
    EXPECT_EQ(p.records[0].kind, 1u);
    EXPECT_EQ(p.records[0].online, 1u);
    EXPECT_FALSE(p.records[0].hasDisplay);
    // The first "A" item gives 0x40 * 256 + 0x21 = 0x4021; the later one with 0x1001 must neither
    // replace it nor add a record.
    EXPECT_EQ(p.records[1].code, 0x4021u);
    EXPECT_EQ(p.records[1].kind, 2u);
    EXPECT_EQ(p.pages, 2);

    // The length byte 09 asks for 4 + 9 = 13 bytes and only 6 are there. The record of the
    // complete frame before it is kept.
    p = parse(code + std::string("\x3C\x1D\x13\x09\x44\x00", 6));
    ASSERT_EQ(p.records.size(), 1u) << "a frame that does not fit ends the parse";

    // The earliest form in the buffer decides, whatever follows it. A "<" before 0x1E starts no
    // status frame, and "@PJ" cut off at the end is no PJL mark.
    EXPECT_EQ(GetPrinterResponseDataKind("ab<\x1C", 4), STATUS_REPLY_BINARY);
    EXPECT_EQ(GetPrinterResponseDataKind("@PJL <\x1D", 7), STATUS_REPLY_PJL);
    EXPECT_EQ(GetPrinterResponseDataKind("<\x1D @PJL", 7), STATUS_REPLY_BINARY);
    EXPECT_EQ(GetPrinterResponseDataKind("<\x1E @PJ", 6), STATUS_REPLY_NONE);
    EXPECT_EQ(GetPrinterResponseDataKind(nullptr, 4), STATUS_REPLY_NONE);
    EXPECT_EQ(lastError(), DWORD{kErrorInvalidParameter});
}

} // namespace
