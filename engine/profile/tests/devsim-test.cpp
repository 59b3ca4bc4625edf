// End to end: MainProc_Faldor, driven by a test that plays the host, reads, edits and writes the
// profiles of the device simulator through the real Devora and port stack, reads another device's
// 21-field list through the model conversion, and detects a write the device refused.
#include "host-fixture.h"
#include "platform/os/clock.h"
#include "platform/os/loader.h"
#include "testsupport/devsim-fixture.h"

using namespace profiletest;
using testsupport::Json;

namespace {

std::vector<std::string> split(const std::string& header) {
    std::vector<std::string> names;
    for (size_t pos = 0; pos <= header.size();) {
        size_t comma = header.find(',', pos);
        names.push_back(header.substr(pos, comma - pos));
        pos = comma == std::string::npos ? header.size() + 1 : comma + 1;
    }
    return names;
}

// A profile as the device keeps it, under the names of its 25-field header.
Json profile25(const std::string& id, const std::string& name) {
    const Row row = ftpRow(id, name);
    const std::vector<std::string> names = split(faldor::kDeviceHeader);
    Json item = Json::object();
    for (size_t i = 0; i < names.size(); ++i) {
        item[names[i]] = row.at(kColumns[i]);
    }
    return item;
}

// The same profile in the 21-field form of an older device (whose compression columns are
// spelt "CompresstionRate").
Json profile21(const std::string& id, const std::string& name) {
    const Json full = profile25(id, name);
    Json item = Json::object();
    for (const std::string& key :
         split("EntryNumber,Name,Protocol,TargetURL,PortNumber,UserID,Password,FileName,Subfolder,"
               "ColorFileFormat,ColorCompresstionRate,ColorResolution,GrayFileFormat,"
               "GrayCompresstionRate,GrayResolution,BwFileFormat,BwCompresstionRate,BwResolution,"
               "Density,DocumentSize,Grayscale")) {
        std::string key25 = key;
        if (size_t at = key25.find("CompresstionRate"); at != std::string::npos) {
            key25.replace(at, 16, "Compression Rate");
        }
        item[key] = full[key25];
    }
    return item;
}

std::string deviceState(int format, const Json& items) {
    Json state = testsupport::Devsim::sampleState();
    state["device"]["password"] = "access";
    state["profiles"]["format"] = format;
    state["profiles"]["items"] = items;
    return state.dump();
}

class FaldorDevsim : public HostedEngine {
protected:
    void SetUp() override {
        HostedEngine::SetUp();
        load();
    }
    // The read's warnings come from the device library's worker after it has delivered the
    // list: wait until that worker has ended before looking at the boxes.
    std::vector<Message> startAndRead(const std::string& model,
                                      const std::string& address) override {
        std::vector<Message> read = HostedEngine::startAndRead(model, address);
        platform::os::Module devora("Devora.dll");
        auto running =
            devora ? devora.symbol<PFN_Devora_WorkerIsRunning>("Devora_WorkerIsRunning") : nullptr;
        EXPECT_NE(running, nullptr);
        const uint64_t deadline = platform::os::steadyMs() + 20000;
        while (running && running() && platform::os::steadyMs() < deadline) {
            platform::os::sleepMs(1);
        }
        EXPECT_FALSE(running && running());
        return read;
    }
    void expectNoBoxes() {
        for (const auto& box : ui.messageBoxes()) {
            ADD_FAILURE() << box.caption << ": " << box.text;
        }
        ui.clear();
    }
};

} // namespace

TEST_F(FaldorDevsim, ProfilesAreReadEditedWrittenAndReadBack) {
    testsupport::Devsim device(testsupport::DevsimOptions{
        deviceState(25, Json::array({profile25("#01", "Archive"), profile25("#02", "Team")}))});
    startAndRead("Arvel MFP 4200", device.address());
    ASSERT_EQ(m_list.rows.size(), 2u);
    expectNoBoxes();

    // A changed name and document size, and a new profile.
    select("Archive");
    ASSERT_EQ(m_host->command(30002), 1);
    ASSERT_EQ(m_host->edit(141, 1050, "Archive main"), 1);
    ASSERT_EQ(m_host->control(141, 1083, "Legal 14"), 1);
    ASSERT_EQ(m_host->control(141, 1000), 1);
    m_host->take();
    ASSERT_EQ(m_host->command(30001), 1);
    ASSERT_EQ(m_host->edit(141, 1050, "Reception"), 1);
    ASSERT_EQ(m_host->edit(141, 1051, "ftp://192.0.2.9/desk"), 1);
    ASSERT_EQ(m_host->control(141, 1000), 1);
    m_host->take();
    expectNoBoxes();

    ASSERT_EQ(m_host->command(30006), 1);
    expectNoBoxes();
    keepList(m_host->take());
    EXPECT_EQ(m_list.rows.size(), 3u);
    const Json items = device.state()["profiles"]["items"];
    ASSERT_EQ(items.size(), 3u);
    // The device keeps its order, the new profile after.
    EXPECT_EQ(items[0]["EntryNumber"], "#01");
    EXPECT_EQ(items[1]["EntryNumber"], "#02");
    EXPECT_EQ(items[2]["EntryNumber"], "#03");
    std::map<std::string, Json> byId;
    for (const Json& item : items) {
        byId[item["EntryNumber"].get<std::string>()] = item;
    }
    EXPECT_EQ(byId["#01"]["Name"], "Archive main");
    EXPECT_EQ(byId["#01"]["DocumentSize"], "LEGAL");
    EXPECT_EQ(byId["#01"]["Password"], "secret");
    EXPECT_EQ(byId["#03"]["Name"], "Reception");
    EXPECT_EQ(byId["#03"]["EncipherMode"], "FTPNONE");
    EXPECT_EQ(byId["#03"]["FTPCodeType"], "UTF8");

    // The re-read matched the write: nothing is left to save; a new read shows the same.
    EXPECT_EQ(m_host->request(ENGINE_REQ_QUERY_CLOSE), 1);
    expectNoBoxes();
    EXPECT_EQ(m_host->request(ENGINE_REQ_FRAME_READY), 1);
    ASSERT_TRUE(m_host->waitForAfter(ENGINE_MSG_END_DIALOG, ENGINE_MSG_LIST_REFRESH));
    keepList(m_host->take());
    ASSERT_EQ(m_list.rows.size(), 3u);
    EXPECT_EQ(m_list.rows[2][0], "Archive main"); // the device's first, shown at the top
    EXPECT_EQ(m_list.rows[0][0], "Reception");
    expectNoBoxes();
}

TEST_F(FaldorDevsim, AWriteTheDeviceRefusedIsDetected) {
    // An older device keeps 21 fields: the engine cannot read its list, says so, and the
    // device refuses the engine's 25-field write, which the read-back shows.
    testsupport::Devsim device(
        testsupport::DevsimOptions{deviceState(21, Json::array({profile21("#01", "Archive")}))});
    startAndRead("Arvel MFP 4200", device.address());
    EXPECT_TRUE(m_list.rows.empty());
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(ui.messageBoxes()[0].text,
              "Entries of the device's list that cannot be read are not shown: 1 (1 cut short). "
              "Writing the list to the device would remove them there.");
    ui.clear();

    ASSERT_EQ(m_host->command(30001), 1);
    ASSERT_EQ(m_host->edit(141, 1050, "New"), 1);
    ASSERT_EQ(m_host->edit(141, 1051, "ftp://192.0.2.9/new"), 1);
    ASSERT_EQ(m_host->control(141, 1000), 1);
    m_host->take();
    // The write asks before it would remove the profile it could not read; told to go on, it
    // sends the list, which the device refuses.
    ui.queueMessageBoxAnswer(platform::ui::kIdYes);
    ASSERT_EQ(m_host->command(30006), 1);
    ASSERT_EQ(ui.messageBoxes().size(), 2u);
    EXPECT_EQ(ui.messageBoxes()[0].text,
              "Writing the list removes from the device the items that could not be read: 1 (1 "
              "cut short).\n\nWrite the list all the same?");
    EXPECT_EQ(ui.messageBoxes()[1].text, "The device did not take these entries: #01");
    EXPECT_EQ(device.state()["profiles"]["items"].size(), 1u);
    EXPECT_EQ(device.state()["profiles"]["items"][0]["Name"], "Archive");
    // The change is still to be written.
    ui.clear();
    ui.queueMessageBoxAnswer(platform::ui::kIdNo);
    EXPECT_EQ(m_host->request(ENGINE_REQ_QUERY_CLOSE), 1);
    EXPECT_EQ(ui.messageBoxes().size(), 1u);
}

TEST_F(FaldorDevsim, AnOlderDevicesProfilesAreConvertedAndTakenOver) {
    addDalveyModel();
    testsupport::Devsim device(
        testsupport::DevsimOptions{deviceState(25, Json::array({profile25("#01", "Archive")}))});
    testsupport::Devsim older(testsupport::DevsimOptions{
        deviceState(21, Json::array({profile21("#07", "Older share")}))});
    std::ofstream(runtimeFile("DiscoveryPrinterInfo.txt"))
        << "Bressel MFP 3100=" << older.address() << "\r\n";
    startAndRead(kDalveyModel, device.address());
    ASSERT_EQ(m_list.rows.size(), 1u);
    m_host->onModalDialog = [](EngineHost& host, const DialogCopy& page) {
        if (page.pageId == 121) {
            host.edit(121, 1050, "access");
            host.control(121, 1000);
        }
    };
    ASSERT_EQ(m_host->command(30009), 1);
    // The progress page is open; the read callback ends it and opens the import page.
    std::vector<Message> read = m_host->take();
    ASSERT_NE(lastPage(read, 112), nullptr);
    ASSERT_TRUE(m_host->waitForAfter(ENGINE_MSG_END_DIALOG, ENGINE_MSG_OPEN_DIALOG));
    read = m_host->take();
    const DialogCopy* import = lastPage(read, 131);
    ASSERT_NE(import, nullptr);
    expectNoBoxes();
    const DialogCopy::Control* rows = import->control(1070);
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->list.rows.size(), 1u);
    EXPECT_EQ(rows->list.rows[0][0], "Older share");

    // Taken over under the first free number and written to the managed device.
    ASSERT_EQ(m_host->control(131, 1070, "0;Older share;"), 1);
    ASSERT_EQ(m_host->control(131, 1000), 1);
    m_host->take();
    ASSERT_EQ(m_host->command(30006), 1);
    expectNoBoxes();
    const Json items = device.state()["profiles"]["items"];
    ASSERT_EQ(items.size(), 2u);
    const Json& taken = items[0]["EntryNumber"] == "#02" ? items[0] : items[1];
    EXPECT_EQ(taken["Name"], "Older share");
    EXPECT_EQ(taken["FTPPassiveMode"], "OFF");
    EXPECT_EQ(taken["FTPCodeType"], "SJIS");
    EXPECT_EQ(taken["CIFSCodeType"], "UTF16");
    EXPECT_EQ(taken["EncipherMode"], "FTPNONE");
}
