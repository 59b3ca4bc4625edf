// The simulator's resources, colour and density values, spoken to over a raw socket.
#include "pjl-client.h"
#include "text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using namespace devsimtest;

std::string readCommand(const std::string& location) {
    return "@PJL QORRESOURCEREAD LOCATION=\"" + location + "\"";
}

std::string writeCommand(const std::string& location) {
    return "@PJL QORRESOURCEWRITE LOCATION=\"" + location + "\"";
}

// Sends a resource write with its payload and returns the device's reply.
std::string writeResource(PjlClient& client, const std::string& location,
                          const std::string& payload) {
    client.send(std::string(devsimtest::kExit) + writeCommand(location) + " SIZE=" +
                std::to_string(payload.size()) + "\r\n" + payload + std::string(devsimtest::kExit));
    return client.readReplies(1);
}

struct ResourceCase {
    const char* location;
    const char* section;
    const char* list;
    std::string csv; // what the suite writes and then reads back unchanged
};

void PrintTo(const ResourceCase& c, std::ostream* out) {
    *out << c.location;
}

class devsim_resource : public testing::TestWithParam<ResourceCase> {};

// A write replaces the list, the state shows the fields unquoted, and a read gives back the CSV
// as written (a field with a comma or a quote stays quoted).
TEST_P(devsim_resource, WriteThenReadGivesTheSameList) {
    const ResourceCase& c = GetParam();
    Devsim device;
    PjlClient client(device.address(), device.port());

    EXPECT_EQ(writeResource(client, c.location, c.csv),
              reply(writeCommand(c.location), "PASSED\r\n"));
    EXPECT_EQ(client.exchange({readCommand(c.location)}), reply(readCommand(c.location), c.csv));

    const Json rows = device.state()[c.section][c.list];
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1]["Name"], "Lab, \"north\"");
}

INSTANTIATE_TEST_SUITE_P(
    devsim_lists, devsim_resource,
    testing::Values(
        ResourceCase{
            "email_group", "email", "groups",
            "EntryNumber,Name,Members\r\nG01,Sales,#01;#02\r\nG03,\"Lab, \"\"north\"\"\",\r\n"},
        ResourceCase{"email_address", "email", "entries",
                     "EntryNumber,Name,EmailAddress\r\n#01,Ann,ann@example.com\r\n"
                     "#07,\"Lab, \"\"north\"\"\",lab@example.com\r\n"},
        ResourceCase{"fax_group", "fax", "groups",
                     "EntryNumber,Name,Members\r\nG01,Suppliers,#01\r\nG02,\"Lab, "
                     "\"\"north\"\"\",#02;#03\r\n"},
        ResourceCase{"fax_number", "fax", "entries",
                     "EntryNumber,Name,FaxNumber\r\n#01,HQ,0123456789\r\n#02,\"Lab, "
                     "\"\"north\"\"\",+33 1 2345\r\n"},
        ResourceCase{
            "server_profile", "profiles", "items",
            "EntryNumber,Name,Protocol,TargetURL,PortNumber,FTPPassiveMode,UserID,Password,"
            "FTPCodeType,CIFSCodeType,EncipherMode,FileName,Subfolder,ColorFileFormat,"
            "ColorCompression Rate,ColorResolution,GrayFileFormat,GrayCompression Rate,"
            "GrayResolution,BwFileFormat,BwCompression Rate,BwResolution,Density,DocumentSize,"
            "Grayscale\r\n"
            "#01,Archive,FTP,ftp://192.0.2.1/in,21,1,scan,pw1,0,0,0,scan,,PDF,LOW,300,PDF,LOW,300,"
            "PDF,,300,3,A4,0\r\n"
            "#02,\"Lab, \"\"north\"\"\",CIFS,\\\\srv\\lab,445,0,lab,pw2,0,1,0,lab,1,JPEG,HIGH,200,"
            "JPEG,HIGH,200,TIFF,,200,3,A4,1\r\n"}),
    [](const testing::TestParamInfo<ResourceCase>& info) {
        return std::string(info.param.location);
    });

// A device of the 21-field generation speaks the older profile header and refuses the newer one.
TEST(devsim_resource_profiles, TwentyOneFieldDeviceSpeaksItsOwnHeader) {
    const std::string header21 =
        "EntryNumber,Name,Protocol,TargetURL,PortNumber,UserID,Password,FileName,Subfolder,"
        "ColorFileFormat,"
        "ColorCompresstionRate,ColorResolution,GrayFileFormat,GrayCompresstionRate,GrayResolution,"
        "BwFileFormat,BwCompresstionRate,BwResolution,Density,DocumentSize,Grayscale";
    Devsim device({.stateJson = R"({"profiles": {"format": 21, "items": []}})"});
    PjlClient client(device.address(), device.port());

    const std::string row = "#01,Archive,FTP,ftp://192.0.2.1/"
                            "in,21,scan,pw,scan,,PDF,LOW,300,PDF,LOW,300,PDF,,300,3,A4,0";
    EXPECT_EQ(writeResource(client, "server_profile", header21 + "\r\n" + row + "\r\n"),
              reply(writeCommand("server_profile"), "PASSED\r\n"));
    EXPECT_EQ(device.state()["profiles"]["items"][0]["ColorCompresstionRate"], "LOW");

    const std::string header25 = "EntryNumber,Name,Protocol,TargetURL,PortNumber,FTPPassiveMode";
    EXPECT_EQ(writeResource(client, "server_profile", header25 + "\r\n"),
              reply(writeCommand("server_profile"), "FAILED-WRITE\r\n"));
    EXPECT_EQ(device.state()["profiles"]["items"].size(), 1u);
}

// SIZE=0 empties a list; a wrong header or a short row leaves it as it was.
TEST(devsim_resource_writes, EmptyWriteClearsAndBadWritesChangeNothing) {
    Devsim device;
    PjlClient client(device.address(), device.port());
    const Json before = device.state()["fax"]["entries"];
    ASSERT_FALSE(before.empty());

    EXPECT_EQ(writeResource(client, "fax_number", "EntryNumber,Name,Fax\r\n#01,A,1\r\n"),
              reply(writeCommand("fax_number"), "FAILED-WRITE\r\n"));
    EXPECT_EQ(writeResource(client, "fax_number", "EntryNumber,Name,FaxNumber\r\n#01,A\r\n"),
              reply(writeCommand("fax_number"), "FAILED-WRITE\r\n"));
    EXPECT_EQ(device.state()["fax"]["entries"], before);

    EXPECT_EQ(writeResource(client, "fax_number", ""),
              reply(writeCommand("fax_number"), "PASSED\r\n"));
    EXPECT_TRUE(device.state()["fax"]["entries"].empty());
    EXPECT_EQ(client.exchange({readCommand("fax_number")}),
              reply(readCommand("fax_number"), "EntryNumber,Name,FaxNumber\r\n"));
}

// The group and entry reads of one job, as the suite sends them, each answered after its echo.
TEST(devsim_resource_reads, GroupAndEntryReadInOneJob) {
    Devsim device;
    PjlClient client(device.address(), device.port());
    const std::string answer =
        client.exchange({readCommand("email_group"), readCommand("email_address")});
    EXPECT_EQ(
        answer.find(readCommand("email_group") + "\r\nEntryNumber,Name,Members\r\nG01,Sales,"), 0u);
    EXPECT_NE(answer.find("\f" + readCommand("email_address") +
                          "\r\nEntryNumber,Name,EmailAddress\r\n#01,"),
              std::string::npos);
    EXPECT_NE(answer.find("#03,\"Sales, Paris office\",sales.paris@example.com\r\n#04,"),
              std::string::npos);
    EXPECT_EQ(answer.back(), '\f');
}

// The density table download reads exactly SIZE bytes whatever they hold, stores them, and the
// commands after it are answered.
TEST(devsim_density, DownloadTakesBinaryPayloadWhole) {
    Devsim device;
    PjlClient client(device.address(), device.port());
    std::string table(3235, '\0');
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<char>(i * 7);
    const std::string inner = std::string(devsimtest::kExit) + "@PJL ECHO inside\r\n\f\r\n";
    table.replace(100, inner.size(), inner);

    const std::string header =
        "@PJL QORRESOURCEWRITE LOCATION=\"ScanToPrint Color Adjustment Data Download\"";
    client.send(std::string(devsimtest::kExit) + header +
                " SIZE=3235 DISPLAY=\"Adjusting Copy Density\"\r\n" + table +
                std::string(devsimtest::kExit) + std::string(devsimtest::kExit) +
                job({"@PJL ECHO after"}));
    EXPECT_EQ(client.readReplies(2), reply(header, "PASSED\r\n") + reply("@PJL ECHO after", ""));

    const Json density = device.state()["density"];
    EXPECT_EQ(density["tableSize"], 3235);
    EXPECT_EQ(density["downloads"], 1);
    const Json history = device.history();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0]["payloadSize"], 3235);

    // The stored table is the payload, byte for byte (base64 in the state).
    EXPECT_EQ(devsim::base64Decode(density["table"].get<std::string>()), table);
}

TEST(devsim_density, RefusedDownloadAnswersAndKeepsTheOldTable) {
    Devsim device({.stateJson = R"({"density": {"downloadAnswer": "FAILED-WRITE"}})"});
    PjlClient client(device.address(), device.port());
    const std::string header =
        "@PJL QORRESOURCEWRITE LOCATION=\"ScanToPrint Color Adjustment Data Download\"";
    client.send(std::string(devsimtest::kExit) + header +
                " SIZE=4 DISPLAY=\"Adjusting Copy Density\"\r\nABCD" +
                std::string(devsimtest::kExit));
    EXPECT_EQ(client.readReplies(1), reply(header, "FAILED-WRITE\r\n"));
    EXPECT_EQ(device.state()["density"]["downloads"], 0);
}

// Density parameters: 28 values after blanks and before commas, set and read back; a list of
// another length is not taken.
TEST(devsim_density, ParametersRoundTrip) {
    Devsim device;
    PjlClient client(device.address(), device.port());
    std::string list;
    for (int i = 1; i <= 28; ++i)
        list += " " + std::to_string(i * 3) + ",";
    client.exchange({"@PJL DEFAULT QORXFERADJUSTRESULT=" + list});
    EXPECT_EQ(client.exchange({"@PJL INQUIRE QORXFERADJUSTRESULT"}),
              reply("@PJL INQUIRE QORXFERADJUSTRESULT", list + "\r\n"));
    client.exchange({"@PJL DEFAULT QORXFERADJUSTRESULT= 1, 2, 3,"});
    EXPECT_EQ(device.state()["density"]["params"][27], "84");
}

// Hue and saturation are kept in the device's sign convention, as the suite writes them.
TEST(devsim_color, HueAndSaturationAsWritten) {
    Devsim device;
    PjlClient client(device.address(), device.port());
    EXPECT_EQ(client.exchange(
                  {"@PJL DINQUIRE QORSCANTOPRINTHUE", "@PJL DINQUIRE QORSCANTOPRINTSATURATION"}),
              reply("@PJL DINQUIRE QORSCANTOPRINTHUE", "-5\r\n") +
                  reply("@PJL DINQUIRE QORSCANTOPRINTSATURATION", "20\r\n"));
    client.exchange({"@PJL DEFAULT QORSCANTOPRINTHUE=-3", "@PJL DEFAULT QORSCANTOPRINTSATURATION=7",
                     "@PJL DEFAULT QORSCANTOPRINTHUE=bright"});
    const Json color = device.state()["color"];
    EXPECT_EQ(color["hue"], "-3");
    EXPECT_EQ(color["saturation"], "7");
}

} // namespace
