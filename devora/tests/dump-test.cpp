// The communication dump: where it goes, its mode, its line limit, and that it never holds a
// password or a PIN.
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "devora/devora.h"
#include "test-folder.h"

using namespace devora_test;

namespace {

class DevoraDump : public DevoraTest {
protected:
    // The extra text lands in the [Debug] section, so it must hold whole key lines. NoLimit keeps
    // all entries: with a limit the file can start over, and a search for leaked text would miss
    // what was dropped.
    void enableDump(const std::string& extra = "") {
        folder->writeFile("Devora.ini",
                          "[Debug]\r\nCommandDump=1\r\nCommandDumpMaxRow=NoLimit\r\n" + extra);
    }
    std::filesystem::path dumpFile() const {
        return folder->runtime() / "veririd" / "CommunicationDump.txt";
    }
    // A missing file gives an empty string, so a check that some text is absent needs another that
    // some is present.
    std::string dump() const {
        std::ifstream in(dumpFile(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void echo() {
        // The <CR><LF> marks are passed as plain text here; the call turns them into the two
        // control bytes before the job is recorded, as the first test checks.
        const std::string job = kUel + "@PJL ECHO Arvel<CR><LF>" + kUel;
        port.queueRead("@PJL ECHO Arvel\r\nArvel\r\n\f");
        char buffer[64];
        UINT length = 0;
        Devora_DataSendReceive("IP_127.0.0.1", job.data(), static_cast<int32_t>(job.size()), 0,
                               nullptr, buffer, sizeof buffer, &length, 2000, 0, 0, 0);
    }
};

} // namespace

TEST_F(DevoraDump, RecordsBothDirectionsInAPrivateFile) {
    enableDump();
    // The umask belongs to the whole process, so it is put back right after the exchange, ahead of
    // any assertion that could leave the test early.
    const mode_t mask = ::umask(0); // private whatever the umask allows
    echo();
    ::umask(mask);
    std::string text = dump();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.rfind("-------- Send ----------------->>>\t\t\t\t\t\t\t[Time=", 0), 0u);
    // Covers the end of the send entry and the header of the next, so it also fixes their order
    // and the single line break between them.
    EXPECT_NE(text.find("]\r\n" + kUel + "@PJL ECHO Arvel\r\n" + kUel + "\r\n<<<-------- Receive"),
              std::string::npos);
    EXPECT_NE(text.find("]\r\n@PJL ECHO Arvel\r\nArvel\r\n\f"), std::string::npos);
    struct stat st = {};
    ASSERT_EQ(::stat(dumpFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DevoraDump, IsOffUnlessSwitchedOn) {
    echo();
    EXPECT_FALSE(std::filesystem::exists(dumpFile()));
}

TEST_F(DevoraDump, CanBeWrittenToTheSuiteFolder) {
    enableDump("CommandDumpFolder=Suite\r\n");
    echo();
    EXPECT_TRUE(std::filesystem::exists(folder->path() / "CommunicationDump.txt"));
    EXPECT_FALSE(std::filesystem::exists(dumpFile()));
}

TEST_F(DevoraDump, StartsOverAtItsLineLimit) {
    folder->writeFile("Devora.ini", "[Debug]\r\nCommandDump=1\r\nCommandDumpMaxRow=3\r\n");
    echo(); // a send entry of three lines, then a receive entry
    std::string text = dump();
    // Header, ECHO line and closing line make three, so the limit of 3 is reached and the receive
    // entry begins the file anew.
    EXPECT_EQ(text.find("Send"), std::string::npos);
    EXPECT_EQ(text.rfind("<<<-------- Receive", 0), 0u);
}

TEST_F(DevoraDump, NeverHoldsAPasswordOrAPin) {
    enableDump();
    // Plays the device for each job. The order of the branches matters: the server_profile read
    // has to be matched before the general server_profile test, which would leave it unanswered,
    // and jobs that nothing else claims get the reply to the PIN deletion.
    port.onWrite = [](FakePort& p, const std::string& job) {
        if (job.find("DEVICESETUP") != std::string::npos) {
            if (job[job.find("\r\n") + 2] == '\x02') {
                return; // the setting job is not answered
            }
            p.queueRead("@PJL QORRESOURCEREADDATA LOCATION=\"DEVICESETUP\"\r\n\x01\x01\r\n\f");
        } else if (job.find("ADMINISTRATORPASSWORD") != std::string::npos) {
            p.queueRead("@PJL DINQUIRE QORADMINISTRATORPASSWORD\r\nTopSecret9\r\n\f");
        } else if (job.find("QORRESOURCEREAD LOCATION=\"server_profile\"") != std::string::npos) {
            p.queueRead("@PJL QORRESOURCEREAD LOCATION=\"server_profile\"\r\n"
                        "EntryNumber,Name,Protocol,TargetURL,PortNumber,FTPPassiveMode,UserID,"
                        "Password,FileName\r\n1,Scan,FTP,host,21,ON,user,Srv0pass,f\r\n\f");
        } else if (job.find("server_profile") != std::string::npos) {
            return; // profile writes are not answered
        } else if (!answerPinReaderJob(p, job, "424242")) {
            p.queueRead("@PJL QORJOBACCOUNTID DELETE=515151\r\nOK\r\n\f");
        }
    };
    EXPECT_EQ(Devora_PasswordCertification("IP_127.0.0.1", "Hunter2pw", 2000, 0, 0), 1);
    EXPECT_EQ(Devora_SetPassword("IP_127.0.0.1", "Hunter2pw", "Newpass77", 2000, 0, 0), 1);
    char buffer[64];
    EXPECT_EQ(Devora_GetPassword("IP_127.0.0.1", buffer, sizeof buffer, 2000, 0, 0), 1);
    // The caller still gets the real password; only the dump is masked.
    EXPECT_STREQ(buffer, "TopSecret9");
    std::vector<char> list(4096);
    int32_t length = 0;
    EXPECT_EQ(Devora_GetPinItem("IP_127.0.0.1", nullptr, list.data(), 4096, &length, 2000, 0, 0),
              1);
    PIN_ITEM_RECORD record = {};
    put(record.Id, "#515151");
    record.Delete = 1;
    EXPECT_EQ(Devora_SetPinItem("IP_127.0.0.1", &record, 1, 2000, 0, 0), 1);
    SERVER_PROFILE_RECORD_VER2 profile = {};
    put(profile.EntryNumber, "1");
    put(profile.UserID, "user");
    put(profile.Password, "Srv1pass");
    EXPECT_EQ(Devora_SetProfileItemVer2("IP_127.0.0.1", &profile, 1, 2000, 0, 0), 1);
    SERVER_PROFILE_RECORD oldProfile = {};
    put(oldProfile.EntryNumber, "2");
    put(oldProfile.Password, "Srv2pass");
    EXPECT_EQ(Devora_SetProfileItem("IP_127.0.0.1", &oldProfile, 1, 2000, 0, 0), 1);
    EXPECT_EQ(
        Devora_GetProfileItem("IP_127.0.0.1", nullptr, list.data(), 4096, &length, 2000, 0, 0), 1);
    EXPECT_NE(std::string(list.data(), static_cast<size_t>(length)).find("Srv0pass"),
              std::string::npos);

    // A caller's own password job through the raw exchange.
    const std::string raw = kUel + "@PJL QORRESOURCEREADDATA LOCATION=\"DEVICESETUP\" SIZE=12\r\n" +
                            std::string("\x01\x00\x09RawSecret", 12) + kUel;
    char answer[64];
    UINT answerLength = 0;
    // The payload needs its explicit length of 12, since it holds a NUL: three leading bytes, the
    // last of them 9, then the nine letters of RawSecret.
    EXPECT_EQ(Devora_DataSendReceive("IP_127.0.0.1", raw.data(), static_cast<int32_t>(raw.size()),
                                     0, nullptr, answer, sizeof answer, &answerLength, 2000, 0, 0,
                                     0),
              1);
    // Counts what follows the header line of the scripted reply: two 01 bytes, CR, LF and form
    // feed.
    EXPECT_EQ(answerLength, 5u);

    std::string text = dump();
    // These show that the jobs were recorded and masked; on an empty dump the search below would
    // pass without proving anything.
    EXPECT_NE(text.find("QORADMINISTRATORPASSWORD"), std::string::npos);
    EXPECT_NE(text.find("JOBACCOUNTID=***"), std::string::npos);
    // In a row such as ON,user,Srv0pass,f only the password field is replaced.
    EXPECT_NE(text.find(",user,***,"), std::string::npos);
    for (const char* secret : {"Hunter2pw", "Newpass77", "TopSecret9", "424242", "515151",
                               "Srv0pass", "Srv1pass", "Srv2pass", "RawSecret"}) {
        // The secrets all differ, so the printed one narrows down which exchange let it through.
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
}
