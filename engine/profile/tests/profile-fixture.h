// The fixture of the tests of the engine's parts: a temp suite folder (the built suite's INI
// files, Tabrix and Encryption), scripted UI services and a framework bound to the scan-profile
// hooks, with the shipped model's definitions loaded. Profile rows in the device's 25-column
// wording for every test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "engine.h"
#include "platform/ui/services.h"
#include "testsupport/scripted-ui.h"
#include "testsupport/temp-suite.h"
#include "tools/semaphore.h"

namespace profiletest {

inline constexpr const char* kArvelLine = "Arvel MFP 4200,127.0.0.9,MainProc_Faldor.dll";
// A model of a 25-column family (Tabrix converts 21-column lists for it); the tests add it to
// their own Brisolt.ini.
inline constexpr const char* kDalveyModel = "Dalvey MFP 5200";
inline constexpr const char* kDalveyTarget = "Dalvey MFP 5200=Dalvey,MFPType_1\r\n";

// The device's 25 columns of one valid FTP profile of the shipped model, in file order; a test
// changes the fields it needs by column name.
using Row = std::map<std::string, std::string>;
inline const char* const kColumns[25] = {"ID",        "Name",        "Protocol",
                                         "URL",       "Port",        "Passive",
                                         "User",      "Password",    "Host",
                                         "Cifs",      "Encode",      "File",
                                         "SubFolder", "ColorFormat", "ColorCompression",
                                         "ColorRes",  "GrayFormat",  "GrayCompression",
                                         "GrayRes",   "BwFormat",    "BwCompression",
                                         "BwRes",     "Density",     "DocumentSize",
                                         "Grayscale"};
inline Row ftpRow(const std::string& id, const std::string& name) {
    return {{"ID", id},
            {"Name", name},
            {"Protocol", "FTP"},
            {"URL", "ftp://192.0.2.1/in"},
            {"Port", "21"},
            {"Passive", "ON"},
            {"User", "scanner"},
            {"Password", "secret"},
            {"Host", "SJIS"},
            {"Cifs", "UTF8"},
            {"Encode", "FTPNONE"},
            {"File", "scan"},
            {"SubFolder", "OFF"},
            {"ColorFormat", "PDF"},
            {"ColorCompression", "MEDIUM"},
            {"ColorRes", "300"},
            {"GrayFormat", "PDF"},
            {"GrayCompression", "MEDIUM"},
            {"GrayRes", "300"},
            {"BwFormat", "PDF"},
            {"BwCompression", "G4"},
            {"BwRes", "300"},
            {"Density", "0"},
            {"DocumentSize", "A4"},
            {"Grayscale", "OFF"}};
}
inline Row cifsRow(const std::string& id, const std::string& name) {
    Row row = ftpRow(id, name);
    row["Protocol"] = "CIFS";
    row["URL"] = "\\\\fs\\scans";
    row["Port"] = "445";
    row["Passive"] = "OFF";
    row["Encode"] = "CIFSNONE";
    return row;
}
// The row as a CSV line (fields written as they are), CR LF ended.
inline std::string line(const Row& row) {
    std::string out;
    for (const char* column : kColumns) {
        out += (out.empty() ? "" : ",") + row.at(column);
    }
    return out + "\r\n";
}

inline const std::string kDeviceHeader25 = std::string(faldor::kDeviceHeader) + "\r\n";
using faldor::fieldText;

class ProfileParts : public ::testing::Test {
protected:
    void SetUp() override {
        SemaphoreControlBegin();
        platform::ui::install(&ui);
        fw.setCommandLine(kArvelLine);
        hooks.clearItemStores(fw);
    }
    void TearDown() override { platform::ui::install(nullptr); }

    // The item of a store with that number (nullptr when none).
    const engine::PROFILE_ITEM* profile(int store, const std::string& id) {
        const int index = fw.itemStores().findItemById(store, id);
        return index < 0 ? nullptr
                         : reinterpret_cast<const engine::PROFILE_ITEM*>(
                               fw.itemStores().store(store).item(index));
    }
    // Parses device rows into a store.
    bool parse(const std::string& rows, int store = engine::kStoreWorking) {
        return faldor::parseProfileText(fw, kDeviceHeader25 + rows, store);
    }
    // Uses a model of another family, from a Brisolt.ini of the test's own.
    void useModel(const std::string& targetLine, const std::string& model) {
        suite.writeFile("Brisolt.ini",
                        "[Target]\r\nArvel MFP 4200=Arvel,MFPType_1,H\r\n" + targetLine);
        fw.setCommandLine(model + ",127.0.0.9,MainProc_Faldor.dll");
        hooks.clearItemStores(fw);
    }

    testsupport::TempSuite suite;
    testsupport::ScriptedUi ui;
    faldor::ProfileEngine hooks;
    engine::Framework fw{hooks};
};

} // namespace profiletest
