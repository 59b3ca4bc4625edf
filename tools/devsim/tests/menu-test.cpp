// Menu values, device information and the job framing, spoken to over a raw socket.
#include "pjl-client.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using namespace devsimtest;

TEST(devsim_info, DeviceInformation) {
    Devsim device;
    PjlClient client(device.address(), device.port());
    EXPECT_EQ(client.exchange({"@PJL ECHO Arvel", "@PJL INFO ID", "@PJL INFO QORREVISION",
                               "@PJL INFO STATUS", "@PJL DINQUIRE QORCOUNTRYCODE",
                               "@PJL DINQUIRE QORUSER", "@PJL DINQUIRE QORMENUALL",
                               "@PJL INQUIRE NOSUCHTHING"}),
              reply("@PJL ECHO Arvel", "") + reply("@PJL INFO ID", "\"Arvel MFP 4200\"\r\n") +
                  reply("@PJL INFO QORREVISION", "FW=\"2.10\"\r\nSCANNER=\"3.05\"\r\n") +
                  reply("@PJL INFO STATUS", "CODE=10001\r\nDISPLAY=\"READY\"\r\nONLINE=TRUE\r\n") +
                  reply("@PJL DINQUIRE QORCOUNTRYCODE", "FRE\r\n") +
                  reply("@PJL DINQUIRE QORUSER", "USER01\r\n") +
                  reply("@PJL DINQUIRE QORMENUALL", "ENABLE\r\n") +
                  reply("@PJL INQUIRE NOSUCHTHING", "?\r\n"));
}

TEST(devsim_menu, VariablesAndSettings) {
    Devsim device({.stateJson = R"({"menu": {
        "variables": [{"name": "PAPER", "value": "A4", "type": "ENUMERATED", "options": ["LETTER", "A4"]},
                      {"name": "COPIES", "value": "1", "type": "RANGE", "options": ["1", "999"]}],
        "qorVariables": [{"name": "QORTONERSAVE", "value": "OFF", "type": "ENUMERATED", "options": ["OFF", "ON"]}],
        "settings": {"QORNODENAME": "\"MFP\""}}})"});
    PjlClient client(device.address(), device.port());
    EXPECT_EQ(client.exchange({"@PJL INFO VARIABLES", "@PJL INFO QORVARIABLES"}),
              reply("@PJL INFO VARIABLES", "PAPER=A4 [2 ENUMERATED]\r\n\tLETTER\r\n\tA4\r\n"
                                           "COPIES=1 [2 RANGE]\r\n\t1\r\n\t999\r\n") +
                  reply("@PJL INFO QORVARIABLES",
                        "QORTONERSAVE=OFF [2 ENUMERATED]\r\n\tOFF\r\n\tON\r\n"));

    // One setting job as the menu program writes it, closed by the execute line.
    client.exchange({"@PJL DEFAULT PAPER=LETTER", "@PJL DEFAULT COPIES=+25",
                     "@PJL DEFAULT COPIES=1000", "@PJL DEFAULT QORTONERSAVE=ON",
                     "@PJL DEFAULT QORNODENAME=\"Front desk\"", "@PJL DEFAULT QORNEWTHING=AUTO",
                     "@PJL DEFAULT QORNETSETTING=EXECUTE"});
    EXPECT_EQ(
        client.exchange({"@PJL INQUIRE PAPER", "@PJL INQUIRE COPIES", "@PJL DINQUIRE QORNODENAME"}),
        reply("@PJL INQUIRE PAPER", "LETTER\r\n") + reply("@PJL INQUIRE COPIES", "25\r\n") +
            reply("@PJL DINQUIRE QORNODENAME", "\"Front desk\"\r\n"));
    const Json menu = device.state()["menu"];
    EXPECT_EQ(menu["qorVariables"][0]["value"], "ON");
    EXPECT_EQ(menu["settings"]["QORNEWTHING"], "AUTO");
    EXPECT_EQ(menu["executeCount"], 1);
}

// The settings of a job take effect together: at its execute line, or when its exit sequence
// ends it; a job that its connection cuts off changes nothing.
TEST(devsim_menu, SettingJobsTakeEffectWhole) {
    Devsim device({.stateJson = R"({"menu": {
        "variables": [{"name": "PAPER", "value": "A4", "type": "ENUMERATED", "options": ["LETTER", "A4"]}],
        "settings": {"QORNODENAME": "\"MFP\""}}})"});
    device.setFaults(R"([{"kind": "drop", "match": "DEFAULT PAPER", "afterBytes": 0}])");
    {
        PjlClient client(device.address(), device.port());
        client.send(job({"@PJL DEFAULT QORNODENAME=\"Cut\"", "@PJL DEFAULT PAPER=LETTER",
                         "@PJL DEFAULT QORNETSETTING=EXECUTE"}));
        client.readToEnd();
        EXPECT_TRUE(client.closed());
    }
    device.clearFaults();
    // The connection's end is handled by its own thread: wait for it, boundedly.
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (device.log().find("cut off: 2 menu settings taken back") == std::string::npos &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(20ms);
    EXPECT_NE(device.log().find("cut off: 2 menu settings taken back"), std::string::npos);
    Json menu = device.state()["menu"];
    EXPECT_EQ(menu["settings"]["QORNODENAME"], "\"MFP\"");
    EXPECT_EQ(menu["variables"][0]["value"], "A4");
    EXPECT_EQ(menu["executeCount"], 0);

    // Without the execute line, the job's exit sequence keeps them.
    PjlClient client(device.address(), device.port());
    client.exchange({"@PJL DEFAULT QORNODENAME=\"Whole\"", "@PJL DEFAULT PAPER=LETTER"});
    EXPECT_EQ(client.exchange({"@PJL INQUIRE PAPER"}), reply("@PJL INQUIRE PAPER", "LETTER\r\n"));
    menu = device.state()["menu"];
    EXPECT_EQ(menu["settings"]["QORNODENAME"], "\"Whole\"");
    EXPECT_EQ(menu["executeCount"], 0);
}

// A variable asked by name answers alone, from what the device holds; one set by another word
// (a user type by its number) reports the value that word stands for.
TEST(devsim_menu, VariablesAskedByName) {
    Devsim device({.stateJson = R"({"menu": {
        "qorVariables": [{"name": "QORTONERSAVE", "value": "OFF", "type": "ENUMERATED", "options": ["OFF", "ON"]}],
        "infoVariables": [{"name": "QORSLEEP", "value": "15", "type": "RANGE", "options": ["1", "240"]},
                          {"name": "QORUSERTYPE", "value": "Office", "type": "ENUMERATED",
                           "options": ["Guest", "Office"], "setAliases": {"USERTYPE1": "Guest", "USERTYPE2": "Office"}}]}})"});
    PjlClient client(device.address(), device.port());
    client.exchange({"@PJL DEFAULT QORSLEEP=30", "@PJL DEFAULT QORUSERTYPE=USERTYPE1",
                     "@PJL DEFAULT QORNETSETTING=EXECUTE"});
    EXPECT_EQ(client.exchange({"@PJL INFO QORSLEEP", "@PJL INFO QORUSERTYPE",
                               "@PJL INFO QORTONERSAVE", "@PJL INFO QORVARIABLES"}),
              reply("@PJL INFO QORSLEEP", "QORSLEEP=30 [2 RANGE]\r\n\t1\r\n\t240\r\n") +
                  reply("@PJL INFO QORUSERTYPE",
                        "QORUSERTYPE=Guest [2 ENUMERATED]\r\n\tGuest\r\n\tOffice\r\n") +
                  reply("@PJL INFO QORTONERSAVE",
                        "QORTONERSAVE=OFF [2 ENUMERATED]\r\n\tOFF\r\n\tON\r\n") +
                  reply("@PJL INFO QORVARIABLES",
                        "QORTONERSAVE=OFF [2 ENUMERATED]\r\n\tOFF\r\n\tON\r\n"));
    // A word that is neither a value nor an alias is refused and changes nothing.
    client.exchange({"@PJL DEFAULT QORUSERTYPE=USERTYPE9", "@PJL DEFAULT QORNETSETTING=EXECUTE"});
    EXPECT_EQ(device.state()["menu"]["infoVariables"][1]["value"], "Guest");
}

// A scripted answer replaces what the device would say for exactly that command line.
TEST(devsim_menu, ScriptedAnswer) {
    Devsim device({.stateJson = R"({"menu": {"answers": {
        "@PJL INFO QORNETWORK": "IPADDRESS=\"192.0.2.5\"\r\nSUBNET=\"255.255.255.0\"\r\n"}}})"});
    PjlClient client(device.address(), device.port());
    EXPECT_EQ(
        client.exchange({"@PJL INFO QORNETWORK", "@PJL INFO QORNETWORKS"}),
        reply("@PJL INFO QORNETWORK", "IPADDRESS=\"192.0.2.5\"\r\nSUBNET=\"255.255.255.0\"\r\n") +
            reply("@PJL INFO QORNETWORKS", "?\r\n"));
}

// A job sent one byte at a time, with LF-only line ends, commands before the first exit
// sequence and print data between jobs, is answered exactly as a job sent at once.
TEST(devsim_stream, FramingSurvivesAnySplit) {
    Devsim device;
    PjlClient client(device.address(), device.port());
    const std::string payload = "EntryNumber,Name,Members\r\nG05,Desk,\r\n";
    const std::string bytes =
        "@PJL ECHO first\r\n" + std::string(devsimtest::kExit) +
        "@PJL QORRESOURCEWRITE LOCATION=\"email_group\" SIZE=" + std::to_string(payload.size()) +
        "\r\n" + payload + "@PJL ECHO lf only\n" + std::string(devsimtest::kExit) +
        "\x1b"
        "E%PCL data @PJL not a line\r\n" +
        std::string(devsimtest::kExit) + "@PJL\r\n@PJL ECHO last\r\n" +
        std::string(devsimtest::kExit);
    for (char c : bytes) {
        client.send(std::string(1, c));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(client.readReplies(4),
              reply("@PJL ECHO first", "") +
                  reply("@PJL QORRESOURCEWRITE LOCATION=\"email_group\"", "PASSED\r\n") +
                  reply("@PJL ECHO lf only", "") + reply("@PJL ECHO last", ""));
    EXPECT_EQ(device.state()["email"]["groups"][0]["EntryNumber"], "G05");

    const Json history = device.history();
    ASSERT_EQ(history.size(), 4u);
    EXPECT_NE(history[1]["job"], history[0]["job"]); // a new job after the exit sequence
    EXPECT_EQ(history[2]["job"], history[1]["job"]);
    EXPECT_NE(history[3]["job"], history[2]["job"]);
    EXPECT_NE(device.log().find("passed over"), std::string::npos);
}

} // namespace
