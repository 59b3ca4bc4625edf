// What Tintora's tests share: Tools switched on for the test program, a suite folder of the
// test's own with the string module loaded into the program state, scripted UI services, and a
// device that answers as the test says.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "colour.h"
#include "density.h"
#include "device.h"
#include "state.h"
#include "testsupport/scripted-ui.h"
#include "testsupport/temp-suite.h"

namespace tintora_test {

// A device that answers from fields the test sets, and records what it was asked.
class FakeDevice : public tintora::DeviceAccess {
public:
    bool revisionOk = true;
    tintora::Revision revision{"2.10", "3.05"};
    // The colour read: refused, or answered with the texts (nothing: a failed read), at once
    // or when the test calls finishColourRead.
    bool colourReadStarts = true;
    bool answerAtOnce = true;
    std::optional<tintora::ColourTexts> colour = tintora::ColourTexts{"5", "20"};
    bool setColourOk = true;
    bool densityOk = true;
    SCANNER_DENSITY_PARAMS density = {};
    bool sendOk = true;
    std::string sendReply = "PASSED\r\n\f";

    std::vector<std::pair<std::string, std::string>> coloursSet;
    std::vector<std::vector<uint8_t>> tablesSent;
    std::atomic<int> revisionReads{0};
    int colourReads = 0;
    int densityReads = 0;

    bool readRevision(const std::string& address) override;
    bool startColourRead(const std::string& address, tintora::ColourReadHandler handler) override;
    bool setColour(const std::string& address, const std::string& hue,
                   const std::string& saturation) override;
    bool readDensityParams(const std::string& address, SCANNER_DENSITY_PARAMS& out) override;
    bool sendDensityTable(const std::string& address, const void* table, int32_t size,
                          std::string& reply) override;
    // Answers a read that was left waiting.
    void finishColourRead();

    tintora::ColourReadHandler pending;
};

// The colour page as the logic sees it: what it shows, and a wait box that polls for the
// answer (calling duringWait between polls; at most maxPolls polls).
class FakeColourView : public tintora::ColourView {
public:
    std::map<tintora::Channel, int> slider, edit;
    bool restore = true, apply = true;
    bool pictureOk = true;
    std::pair<int, int> devicePreview{-999, -999}, editedPreview{-999, -999};
    int waitBoxes = 0;
    int maxPolls = 100000;
    std::function<void()> duringWait;

    void showSlider(tintora::Channel c, int value) override { slider[c] = value; }
    void showEdit(tintora::Channel c, int value) override { edit[c] = value; }
    void setButtons(bool r, bool a) override {
        restore = r;
        apply = a;
    }
    bool drawDevicePreview(int hue, int saturation, bool alsoEdited) override {
        if (!pictureOk) {
            return false;
        }
        devicePreview = {hue, saturation};
        if (alsoEdited) {
            editedPreview = {hue, saturation};
        }
        return true;
    }
    bool drawEditedPreview(int hue, int saturation) override {
        if (!pictureOk) {
            return false;
        }
        editedPreview = {hue, saturation};
        return true;
    }
    void runWaitBox(const std::function<bool()>& finished) override {
        ++waitBoxes;
        for (int i = 0; i < maxPolls && !finished(); ++i) {
            if (duringWait) {
                duringWait();
            }
        }
    }
    HWND owner() override { return reinterpret_cast<HWND>(this); }
};

// The density page as the logic sees it.
class FakeDensityView : public tintora::DensityView {
public:
    bool adjust = true, browse = true, send = true;
    std::string file;
    void setAdjustEnabled(bool e) override { adjust = e; }
    void setBrowseEnabled(bool e) override { browse = e; }
    void setSendEnabled(bool e) override { send = e; }
    std::string fileName() override { return file; }
    void setFileName(const std::string& name) override { file = name; }
    HWND owner() override { return reinterpret_cast<HWND>(this); }
};

// The 28 measured densities of a well-behaved scanner.
SCANNER_DENSITY_PARAMS measuredDensities();

// A file's bytes; none when it cannot be read.
std::vector<uint8_t> readBytes(const std::string& path);

class TintoraTest : public ::testing::Test {
protected:
    TintoraTest();
    ~TintoraTest() override;

    // The boxes shown so far, as string ids of their text (0 for a text of no id).
    std::vector<UINT> boxTexts() const;
    bool shown(UINT textId) const;
    // Replaces a key's line of Tintora.ini's section, or removes it for nothing (the file is
    // the test's own copy).
    void setTintoraKey(const std::string& section, const std::string& key,
                       const std::optional<std::string>& value);
    std::string suiteFile(const std::string& name) const { return (suite.path() / name).string(); }

    testsupport::TempSuite suite;
    testsupport::ScriptedUi ui;
    platform::ui::ScopedUi scopedUi{ui};
};

} // namespace tintora_test
