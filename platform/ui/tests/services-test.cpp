// The headless default, installing services, the scripted services and the browser-target check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/ui/services.h"
#include "testsupport/scripted-ui.h"

namespace ui = platform::ui;

namespace {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ui-test-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    std::filesystem::path touch(const std::string& name) const {
        std::ofstream(m_path / name) << "<html></html>";
        return m_path / name;
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace

TEST(HeadlessUi, AnswersWithoutADesktop) {
    ui::UiServices& headless = ui::services();
    EXPECT_EQ(headless.messageBox(nullptr, "Done", "Brisolt", ui::kMbOk | ui::kMbIconInformation),
              ui::kIdOk);
    EXPECT_EQ(headless.messageBox(nullptr, "Write?", "Brisolt", ui::kMbYesNo | ui::kMbIconQuestion),
              ui::kIdCancel);
    EXPECT_FALSE(headless.openFileDialog({}));
    EXPECT_FALSE(headless.saveFileDialog({}));
    EXPECT_FALSE(headless.folderDialog(nullptr, "t", "/tmp"));
    EXPECT_FALSE(headless.openUrl("https://example.invalid/"));
    EXPECT_FALSE(headless.openHelp("/nowhere.html"));
    bool ran = false;
    headless.runOnUiThread([&] { ran = true; }, false);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(headless.isUiThread());
}

TEST(ScriptedUi, RecordsCallsAndAnswersFromQueues) {
    testsupport::ScriptedUi scripted;
    {
        ui::ScopedUi scope(scripted);
        EXPECT_EQ(&ui::services(), static_cast<ui::UiServices*>(&scripted));
        scripted.queueMessageBoxAnswer(ui::kIdNo);
        scripted.queueOpenFile("/tmp/in.csv");
        scripted.queueSaveFile(std::nullopt);
        scripted.queueFolder("/tmp");

        HWND owner = reinterpret_cast<HWND>(0x1234);
        EXPECT_EQ(ui::services().messageBox(owner, "Overwrite?", "Corvane", ui::kMbYesNo),
                  ui::kIdNo);
        EXPECT_EQ(ui::services().messageBox(owner, "Saved", "Corvane", ui::kMbOk), ui::kIdOk);
        ui::FileDialogRequest request;
        request.title = "Import";
        request.filters = {"CSV files|*.csv"};
        EXPECT_EQ(ui::services().openFileDialog(request), "/tmp/in.csv");
        EXPECT_EQ(ui::services().openFileDialog(request), std::nullopt); // queue empty: cancel
        EXPECT_EQ(ui::services().saveFileDialog(request), std::nullopt);
        EXPECT_EQ(ui::services().folderDialog(owner, "Pick", "/"), "/tmp");
        EXPECT_TRUE(ui::services().openHelp("/suite/help/ENU/index.html#setup"));
        EXPECT_TRUE(ui::services().openUrl("https://example.invalid/manual"));
        EXPECT_FALSE(ui::services().openUrl("javascript:alert(1)"));
        int calls = 0;
        ui::services().runOnUiThread([&] { ++calls; }, true);
        EXPECT_EQ(calls, 1);

        auto boxes = scripted.messageBoxes();
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].owner, owner);
        EXPECT_EQ(boxes[0].text, "Overwrite?");
        EXPECT_EQ(boxes[0].caption, "Corvane");
        EXPECT_EQ(boxes[0].style, static_cast<uint32_t>(ui::kMbYesNo));
        auto dialogs = scripted.fileDialogs();
        ASSERT_EQ(dialogs.size(), 4u);
        EXPECT_EQ(dialogs[0].title, "Import");
        EXPECT_EQ(dialogs[0].filters, request.filters);
        EXPECT_EQ(dialogs[3].folder, "/");
        EXPECT_EQ(scripted.helpPages(),
                  (std::vector<std::string>{"/suite/help/ENU/index.html#setup"}));
        EXPECT_EQ(scripted.urls().size(), 2u);
        scripted.clear();
        EXPECT_TRUE(scripted.messageBoxes().empty());
    }
    // Leaving the scope puts the headless services back.
    EXPECT_NE(&ui::services(), static_cast<ui::UiServices*>(&scripted));
}

TEST(IsSafeBrowserTarget, AcceptsWebAddressesAndLocalPagesOnly) {
    TempDir dir;
    const std::string page = dir.touch("index.html").string();
    const std::string upper = dir.touch("GUIDE.HTM").string();
    const std::string script = dir.touch("run.sh").string();
    std::filesystem::create_symlink(script, dir.path() / "disguised.html");
    std::filesystem::create_directory(dir.path() / "folder.html");
    const std::string spaced = dir.touch("my page.html").string();

    struct Case {
        std::string target;
        bool safe;
    } cases[] = {
        {"http://192.168.0.10/", true},
        {"https://example.invalid/manual?lang=en#top", true},
        {"HTTPS://EXAMPLE.INVALID", true},
        {page, true},
        {page + "#section", true},
        {upper, true},
        {"file://" + page, true},
        {"file://localhost" + page, true},
        {"file://" + dir.path().string() + "/my%20page.html", true},
        {"http://", false},
        {"https:///path", false},
        {"ftp://example.invalid/file.html", false},
        {"javascript:alert(1)", false},
        {"mailto:admin@example.invalid", false},
        {"index.html", false},                             // relative
        {script, false},                                   // not a page
        {(dir.path() / "disguised.html").string(), false}, // a link to something else
        {(dir.path() / "folder.html").string(), false},
        {(dir.path() / "missing.html").string(), false},
        {"file://" + script, false},
        {"file://" + page + "%00.sh", false},
        {"https://example.invalid/\nInjected: x", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ui::isSafeBrowserTarget(c.target), c.safe) << c.target;
    }
    (void)spaced;
}
