// Job frames, answer extraction, CSV payloads, value texts and the dump format, as tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "protocol/protocol.h"
#include "record-fields.h"

using namespace devora;
using devora_test::put;
using namespace std::string_literals;

namespace {

// The exit sequence that frames a job: builders put it before the first command and after the
// last.
const std::string U = "\x1b%-12345X";

} // namespace

// Only the full pair of tags becomes a line end. A lone tag or a pair cut short is ordinary text
// and stays.
TEST(DevoraJob, ExpandsOnlyWholeLineEndTags) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"@PJL ECHO X\r\n", "@PJL ECHO X\r\n"},
        {"a<CR><LF>b", "a\r\nb"},
        {"<CR><LF><CR><LF>", "\r\n\r\n"},
        {"a<CR>bcdef", "a<CR>bcdef"},
        {"a<LF>b<CR><LF", "a<LF>b<CR><LF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(expandCrLfTags(c.in), c.out) << c.in;
    }
    // The pair takes eight characters and becomes two, so each expansion shortens the text by six.
    EXPECT_EQ(expandCrLfTags("x<CR><LF>y").size(), std::string("x<CR><LF>y").size() - 6);
}

TEST(DevoraJob, CallerJobKeepsBytesAfterItsText) {
    // The s suffix keeps the zero byte and what follows it in the string. Tags are expanded up to
    // that byte, and the second tag pair behind it is left as it was.
    std::string job = "A<CR><LF>\0B<CR><LF>"s;
    EXPECT_EQ(expandCallerJob(job), "A\r\n\0B<CR><LF>"s);
}

// Each builder is compared byte for byte, frame included. A read job puts one command line per
// name inside a single frame.
TEST(DevoraJob, BuildsReadWriteAndDensityJobs) {
    EXPECT_EQ(resourceReadJob({"email_group", "email_address"}),
              U + "@PJL QORRESOURCEREAD LOCATION=\"email_group\"\r\n" +
                  "@PJL QORRESOURCEREAD LOCATION=\"email_address\"\r\n" + U);
    // A payload is sent as it is: its tag text stays and SIZE counts the bytes sent.
    std::string payload = "EntryNumber,Name,Members\r\n1,a<CR><LF>b,\r\n";
    EXPECT_EQ(resourceWriteJob("fax_group", payload),
              U + "@PJL QORRESOURCEWRITE LOCATION=\"fax_group\" SIZE=" +
                  std::to_string(payload.size()) + "\r\n" + payload + U);
    // An empty payload still makes a full write command with SIZE=0, and the closing frame follows
    // the command line directly.
    EXPECT_EQ(resourceWriteJob("email_group", ""),
              U + "@PJL QORRESOURCEWRITE LOCATION=\"email_group\" SIZE=0\r\n" + U);
    // The data holds a zero byte, a tag pair and a byte above 0x7f. All must arrive unchanged and
    // be counted in SIZE.
    std::string data = "\x00\x01<CR><LF>\xff"s;
    // Unlike the other write jobs, this one is closed by two exit sequences.
    EXPECT_EQ(densityDownloadJob(data),
              U +
                  "@PJL QORRESOURCEWRITE LOCATION=\"ScanToPrint Color Adjustment Data Download\""
                  " SIZE=" +
                  std::to_string(data.size()) + " DISPLAY=\"Adjusting Copy Density\"\r\n" + data +
                  U + U);
}

// The job says which commands need an answer and the reply is searched for their echoes. The
// result joins the answers in job order without the echoes. If one command has no complete answer
// the whole result is empty, so a caller never gets part of it.
TEST(DevoraExtract, CutsTheAnswerOfEachCommand) {
    // With two commands the tests can swap or drop one answer. A reply that gives B as 7 before A
    // as 5 must still come out as 5, then 7.
    const std::string twoInquiries = U + "@PJL DINQUIRE A\r\n@PJL DINQUIRE B\r\n" + U;
    // The size part and the five payload bytes belong to the job. An echo is accepted with or
    // without " SIZE=5".
    const std::string write = U + "@PJL QORRESOURCEWRITE LOCATION=\"x\" SIZE=5\r\nabcde" + U;
    // The first command is the beginning of the second. An echo must match to the end of its line,
    // or the answer for 12 would be taken for account 1.
    const std::string deletes =
        U + "@PJL QORJOBACCOUNTID DELETE=1\r\n@PJL QORJOBACCOUNTID DELETE=12\r\n" + U;
    // A payload that looks like a job of its own. Were it parsed, "ECHO fake" would need an
    // answer, none would be found, and the result would be empty instead of "PASSED".
    const std::string table = U + "@PJL ECHO fake\r\n\x01";
    const std::string lists = U + "@PJL QORRESOURCEREAD LOCATION=\"g\"\r\n" +
                              "@PJL QORRESOURCEREAD LOCATION=\"e\"\r\n" + U;
    // An answer counts only when its closing form feed has arrived. "1,2,3" followed by a line
    // that breaks off at "4," therefore gives nothing, while a form feed straight after the echo
    // is a valid empty answer.
    struct Case {
        const char* what;
        std::string job, reply, answer;
    } cases[] = {
        {"two inquiries", twoInquiries, "@PJL DINQUIRE A\r\n5\r\n\f@PJL DINQUIRE B\r\n7\r\n\f",
         "5\r\n\f7\r\n\f"},
        {"answers in another order", twoInquiries,
         "@PJL DINQUIRE B\r\n7\r\n\f@PJL DINQUIRE A\r\n5\r\n\f", "5\r\n\f7\r\n\f"},
        {"echo without answer", twoInquiries, "@PJL DINQUIRE A\r\n@PJL DINQUIRE B\r\n7\r\n\f", ""},
        {"empty answers", twoInquiries, "@PJL DINQUIRE A\r\n\f@PJL DINQUIRE B\r\n\f", "\f\f"},
        {"second command not answered", twoInquiries, "@PJL DINQUIRE A\r\n5\r\n\f", ""},
        {"last answer cut off", twoInquiries,
         "@PJL DINQUIRE A\r\n5\r\n\f@PJL DINQUIRE B\r\n1,2,3\r\n4,", ""},
        {"nothing echoed", twoInquiries, "garbage\r\n", ""},
        {"reply ends inside the echo", twoInquiries, "@PJL DINQUIRE A", ""},
        {"reply ends at the echo's CR", twoInquiries, "@PJL DINQUIRE A\r", ""},
        {"write echoed without size", write, "@PJL QORRESOURCEWRITE LOCATION=\"x\"\r\nOK\r\n\f",
         "OK\r\n\f"},
        {"write echoed with size", write, "@PJL QORRESOURCEWRITE LOCATION=\"x\" SIZE=5\r\nOK\r\n\f",
         "OK\r\n\f"},
        {"longer line is not an echo", deletes,
         "@PJL QORJOBACCOUNTID DELETE=12\r\nB\r\n\f@PJL QORJOBACCOUNTID DELETE=1\r\nA\r\n\f",
         "A\r\n\fB\r\n\f"},
        {"only the longer line echoed", deletes, "@PJL QORJOBACCOUNTID DELETE=12\r\nB\r\n\f", ""},
        {"binary answer", U + "@PJL QORRESOURCEREADDATA LOCATION=\"D\" SIZE=3\r\n\x01\x00\x02" + U,
         "@PJL QORRESOURCEREADDATA LOCATION=\"D\"\r\n\x00\x01\r\n\f"s, "\x00\x01\r\n\f"s},
        {"job line without CR", U + "@PJL DINQUIRE A", "@PJL DINQUIRE A\r\n5\r\n", ""},
        // The job is parsed as the device reads it: a payload is never taken for command lines,
        // and only " SIZE=" starts a size part.
        {"payload holding command lines and an exit sequence",
         U + "@PJL QORRESOURCEWRITE LOCATION=\"x\" SIZE=" + std::to_string(table.size()) +
             " DISPLAY=\"d\"\r\n" + table + U + U,
         "@PJL QORRESOURCEWRITE LOCATION=\"x\"\r\nPASSED\r\n\f", "PASSED\r\n\f"},
        {"a name ending in SIZE", U + "@PJL DINQUIRE QORPAPERSIZE\r\n" + U,
         "@PJL DINQUIRE QORPAPERSIZE\r\nA4\r\n\f", "A4\r\n\f"},
        {"a bare @PJL line asks nothing", U + "@PJL\r\n@PJL ECHO A\r\n" + U,
         "@PJL ECHO A\r\nA\r\n\f", "A\r\n\f"},
        // A repeated command takes the echoes in turn.
        {"repeated command", U + "@PJL ECHO A\r\n@PJL ECHO A\r\n" + U,
         "@PJL ECHO A\r\n1\r\n\f@PJL ECHO A\r\n2\r\n\f", "1\r\n\f2\r\n\f"},
        {"repeated command answered once", U + "@PJL ECHO A\r\n@PJL ECHO A\r\n" + U,
         "@PJL ECHO A\r\n1\r\n\f", ""},
        // An answer ends at the form feed before the next answer; "@PJL" inside a line of a list
        // is text of the list.
        {"@PJL in a list", lists,
         "@PJL QORRESOURCEREAD LOCATION=\"g\"\r\nEntryNumber,Name,Members\r\nG01,@PJL Team,#01\r\n"
         "\f@PJL QORRESOURCEREAD LOCATION=\"e\"\r\nEntryNumber,Name,EmailAddress\r\n"
         "#01,x @PJL ECHO,a@b\r\n\f",
         "EntryNumber,Name,Members\r\nG01,@PJL Team,#01\r\n\fEntryNumber,Name,EmailAddress\r\n"
         "#01,x @PJL ECHO,a@b\r\n\f"},
        {"a status the device adds is no part of the last answer", twoInquiries,
         "@PJL DINQUIRE A\r\n5\r\n\f@PJL DINQUIRE B\r\n7\r\n\f@PJL USTATUS DEVICE\r\nCODE=1\r\n\f",
         "5\r\n\f7\r\n\f"},
    };
    for (const Case& c : cases) {
        // The case name is printed on failure because jobs and replies are full of control
        // characters.
        EXPECT_EQ(extractAnswers(c.job, c.reply), c.answer) << c.what;
    }
}

// Fields are written as they stand, in header order. The name that already carries quotes keeps
// them, and none are added to "B".
TEST(DevoraPayload, BuildsAddressBookRows) {
    RESOURCE_ITEM_RECORD items[2] = {};
    put(items[0].EntryNumber, "1");
    put(items[0].Name, "\"Doe, J\"");
    put(items[0].Value, "0123");
    put(items[1].EntryNumber, "2");
    put(items[1].Name, "B");
    put(items[1].Value, "456");
    // value() throws when the payload was refused, so a wrong refusal fails the test here.
    std::string payload = itemPayload(kFaxItemHeader, items, 2).value();
    EXPECT_EQ(payload, "EntryNumber,Name,FaxNumber\r\n1,\"Doe, J\",0123\r\n2,B,456\r\n");

    // A field filled to its width without a terminator ends at its width.
    RESOURCE_GROUP_RECORD group = {};
    put(group.EntryNumber, std::string(16, '9'));
    put(group.Name, "G");
    // The name must follow the sixteen digits as a field of its own, and the empty member list
    // still gets its comma.
    EXPECT_EQ(groupPayload(&group, 1),
              "EntryNumber,Name,Members\r\n" + std::string(16, '9') + ",G,\r\n");
    // No records give the header alone, and the null pointer is accepted with a count of 0.
    EXPECT_EQ(groupPayload(nullptr, 0), "EntryNumber,Name,Members\r\n");
}

// A comma is allowed only inside quotes. A quoted field must close with its last character and
// double every quote within, so one with text after the closing quote is refused. Line ends, form
// feeds and escapes are refused even between quotes, because they would break the row or the job.
// Tag text passes, as payloads are not expanded.
TEST(DevoraPayload, RefusesFieldsThatBreakTheRowOrTheJob) {
    struct Case {
        std::string field;
        bool ok;
    } cases[] = {
        {"", true},
        {"Smith", true},
        {"\"Doe, J\"", true},
        {"\"say \"\"hi\"\"\"", true},
        {"O\"Brien", true}, // a quote inside an unquoted field is taken as it is
        {"#01;#05", true},
        {"B<CR><LF>", true},
        {"\"Evil\r\n#02\"", false},
        {"a\rb", false},
        {"a\nb", false},
        {"a\fb", false},
        {"a\x1b%-12345Xb", false},
        {"Doe, J", false},
        {"\"Doe, J", false},
        {"\"", false},
        {"\"a\"b\"", false},
        {"\"a\",b", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isDeviceCsvField(c.field), c.ok) << c.field;
    }
    // One bad field refuses the whole list, whatever the record kind.
    RESOURCE_GROUP_RECORD groups[2] = {};
    // The first group is valid and the second is not. The result holds no value at all, rather
    // than a payload with one row.
    put(groups[0].Name, "G");
    put(groups[1].Members, "#01\r\n#02,x,y");
    EXPECT_FALSE(groupPayload(groups, 2));
    SERVER_PROFILE_RECORD_VER2 profile = {};
    // The bad character sits in a middle column here, and in the last column of the older record
    // below, so the check must cover more than the first fields.
    put(profile.Password, "pw\f");
    EXPECT_FALSE(profilePayload25(&profile, 1));
    SERVER_PROFILE_RECORD old = {};
    put(old.Grayscale, "1,2");
    EXPECT_FALSE(profilePayload21(&old, 1));
}

// Nearly every field gets its own value, so two swapped columns show up in the row. DocumentSize
// is set early here but must come out after Density.
TEST(DevoraPayload, ProfileRowsFollowTheHeaderOrder) {
    SERVER_PROFILE_RECORD p = {};
    put(p.EntryNumber, "1");
    put(p.Name, "N");
    put(p.Protocol, "FTP");
    put(p.TargetURL, "host");
    put(p.PortNumber, "21");
    put(p.UserID, "u");
    put(p.Password, "pw");
    put(p.FileName, "f");
    put(p.DocumentSize, "A4");
    put(p.ColorFileFormat, "PDF");
    put(p.ColorCompressionRate, "cc");
    put(p.ColorResolution, "cr");
    put(p.GrayFileFormat, "gf");
    put(p.GrayCompressionRate, "gc");
    put(p.GrayResolution, "gr");
    put(p.BwFileFormat, "bf");
    put(p.BwCompressionRate, "bc");
    put(p.BwResolution, "br");
    put(p.Density, "5");
    put(p.Grayscale, "g");
    std::string payload = profilePayload21(&p, 1).value();
    // Column names are compared letter for letter, and the newer record uses different ones for
    // the compression columns. Subfolder was left empty, which gives the two commas between "f"
    // and "PDF".
    EXPECT_EQ(payload,
              "EntryNumber,Name,Protocol,TargetURL,PortNumber,UserID,Password,FileName,Subfolder,"
              "ColorFileFormat,ColorCompresstionRate,ColorResolution,GrayFileFormat,"
              "GrayCompresstionRate,GrayResolution,BwFileFormat,BwCompresstionRate,BwResolution,"
              "Density,DocumentSize,Grayscale\r\n"
              "1,N,FTP,host,21,u,pw,f,,PDF,cc,cr,gf,gc,gr,bf,bc,br,5,A4,g\r\n");

    // Only a few fields are filled, mostly those the older layout lacks or places elsewhere, so
    // their position is read off by counting commas.
    SERVER_PROFILE_RECORD_VER2 q = {};
    put(q.EntryNumber, "3");
    put(q.FTPPassiveMode, "ON");
    put(q.EncipherMode, "E");
    put(q.Subfolder, "S");
    put(q.DocumentSize, "D");
    put(q.Grayscale, "G");
    std::string v2 = profilePayload25(&q, 1).value();
    EXPECT_EQ(v2.substr(0, v2.find("\r\n")),
              "EntryNumber,Name,Protocol,TargetURL,PortNumber,FTPPassiveMode,UserID,Password,"
              "FTPCodeType,CIFSCodeType,EncipherMode,FileName,Subfolder,ColorFileFormat,"
              "ColorCompression Rate,ColorResolution,GrayFileFormat,GrayCompression Rate,"
              "GrayResolution,BwFileFormat,BwCompression Rate,BwResolution,Density,DocumentSize,"
              "Grayscale");
    // The row begins after the header's two line end characters. Five commas before ON put it in
    // column 6, five more put E in column 11, and the row ends with D and G in columns 24 and 25.
    EXPECT_EQ(v2.substr(v2.find("\r\n") + 2), "3,,,,,ON,,,,,E,,S,,,,,,,,,,,D,G\r\n");
}

// The sign is turned on the text, not on a number. A leading minus is dropped and otherwise one is
// added. Only the exact text "0" and an empty one stay as they are, so "00" becomes "-00".
TEST(DevoraValues, TurnsTheHueSign) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"0", "0"}, {"-3", "3"}, {"5", "-5"}, {"", ""}, {"00", "-00"}};
    for (const Case& c : cases) {
        EXPECT_EQ(turnHueSign(c.in), c.out) << c.in;
    }
}

// The first value is the hue, whose sign is turned, and the second is the saturation, which is
// kept: "5" and "-2" give "-5" and "-2". A missing saturation is left empty, but a value of
// sixteen characters in either place refuses the whole answer.
TEST(DevoraValues, ReadsColourAnswers) {
    struct Case {
        std::string answer;
        bool ok;
        const char* hue;
        const char* saturation;
    } cases[] = {
        {"-3\r\n\f12\r\n\f", true, "3", "12"},
        {"5\r\n\f-2\r\n\f", true, "-5", "-2"},
        {"0\r\n\f0\r\n\f", true, "0", "0"},
        {"4", true, "-4", ""},
        {"4\r", true, "-4", ""},
        {"4\r\n12", true, "-4", "12"},
        {std::string(16, '1') + "\r\n\f1\r\n", false, "", ""},
        {"1\r\n\f" + std::string(16, '2') + "\r\n", false, "", ""},
    };
    for (const Case& c : cases) {
        auto value = parseColorAnswer(c.answer);
        // This must stop the test on a mismatch. The refused cases hold no value to compare, so
        // the texts below are checked only when there is one.
        ASSERT_EQ(value.has_value(), c.ok) << c.answer;
        if (value) {
            EXPECT_STREQ(value->Hue, c.hue) << c.answer;
            EXPECT_STREQ(value->Saturation, c.saturation) << c.answer;
        }
    }
}

namespace {
// Writes each value with a blank before it and a comma after it: densityAnswer(2) is " 1, 2,"
// followed by the end mark. Passing another end lets a test leave the mark out.
std::string densityAnswer(int count, const std::string& end = "\r\n\f") {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        text += " " + std::to_string(i) + ",";
    }
    return text + end;
}
} // namespace

// The 28 values fill four rows of seven. Value n goes to row (n - 1) / 7 and column (n - 1) % 7,
// so 8 opens the second row and 28 is the last entry.
TEST(DevoraValues, ReadsTheDensityValues) {
    SCANNER_DENSITY_PARAMS params;
    ASSERT_TRUE(parseDensityAnswer(densityAnswer(28), params));
    EXPECT_STREQ(params.Value[0][0], "1");
    EXPECT_STREQ(params.Value[1][0], "8");
    EXPECT_STREQ(params.Value[3][6], "28");

    // One value short is enough to refuse the answer, just like an empty or blank one.
    EXPECT_FALSE(parseDensityAnswer(densityAnswer(27), params));
    EXPECT_FALSE(parseDensityAnswer("", params));
    EXPECT_FALSE(parseDensityAnswer("   ", params));

    // A last value ended by the line end instead of a comma is read.
    std::string lineEnd = densityAnswer(27) + " 28\r\n\f";
    // The helper has already put an end mark after value 27. The search finds that first one, and
    // removing it leaves " 27, 28" with a single end mark at the close.
    lineEnd.erase(lineEnd.find("\r\n\f"), 3);
    ASSERT_TRUE(parseDensityAnswer(lineEnd, params));
    EXPECT_STREQ(params.Value[3][6], "28");
    // ...but one with no end mark at all is not.
    EXPECT_FALSE(parseDensityAnswer(densityAnswer(27, " 28"), params));

    // A value too long for its field leaves that field empty and the others in place.
    std::string longValue = densityAnswer(28);
    // The blank in the search text makes it match the value 3 itself and not the end of 13 or 23.
    // The replacement keeps the blank and the comma, so only the length of the value changes.
    longValue.replace(longValue.find(" 3,"), 3, " " + std::string(16, '7') + ",");
    ASSERT_TRUE(parseDensityAnswer(longValue, params));
    EXPECT_STREQ(params.Value[0][2], "");
    // The following value must not move up into the empty place.
    EXPECT_STREQ(params.Value[0][3], "4");

    // Values packed without blanks: the next value is missing.
    EXPECT_FALSE(parseDensityAnswer(" 1,2,3,4\r\n", params));
}

// This is the way back from the table to the text, in the same row order that parsing uses.
TEST(DevoraValues, BuildsTheDensityValueList) {
    SCANNER_DENSITY_PARAMS params = {};
    for (int i = 0; i < 28; ++i) {
        put(params.Value[i / 7][i % 7], std::to_string(i + 1));
    }
    std::string list = densityValueList(params);
    EXPECT_EQ(list.substr(0, 9), " 1, 2, 3,");
    // The last value has its comma too, and no line end follows it.
    EXPECT_EQ(list.substr(list.size() - 4), " 28,");
    // A minus sign is fine in a value. A line end is not, as the rest of the text would become a
    // command of its own.
    EXPECT_TRUE(isLineSafe("-15"));
    EXPECT_FALSE(isLineSafe("1\r\n@PJL"));
}

// No value means unlimited, which only the exact settings "0" and "NoLimit" give. "00" is read as
// the number 0, and so is any text that is not all digits, including an empty one or one with a
// leading blank.
TEST(DevoraDump, ReadsTheLineLimit) {
    struct Case {
        const char* setting;
        std::optional<size_t> limit;
    } cases[] = {{"0", std::nullopt},
                 {"NoLimit", std::nullopt},
                 {"00", 0u},
                 {"3", 3u},
                 {"NoLimitX", 0u},
                 {"12a", 0u},
                 {"", 0u},
                 {" 5", 0u},
                 {"1000", 1000u},
                 {"123456789012", 123456789012u},
                 {"99999999999999999999999", size_t{1} << 48}};
    // The last case has too many digits for a 64-bit number and must be held at 2^48 instead of
    // wrapping round to a small limit.
    for (const Case& c : cases) {
        EXPECT_EQ(parseDumpLimit(c.setting), c.limit) << c.setting;
    }
}

TEST(DevoraDump, RestartsAtTheLineLimit) {
    const std::string twoEntries = "H1\r\nD1\r\nH2\r\nD2";
    EXPECT_EQ(countDumpLines(twoEntries, 100), 4u);
    // A line end at the close of the text does not open another line, so this counts as one.
    EXPECT_EQ(countDumpLines("a\r\n", 100), 1u);
    EXPECT_EQ(countDumpLines("", 100), 0u);
    // Four lines are already there and the limit is 3, so the old text is dropped and the new
    // entry stands alone.
    EXPECT_EQ(appendDumpEntry(twoEntries, 3u, "H3\r\nD3"), "H3\r\nD3");
    // The four present lines are below 5, so the entry is added although the result has six. The
    // limit is checked against what is there, not against the sum.
    EXPECT_EQ(appendDumpEntry(twoEntries, 5u, "H3\r\nD3"), twoEntries + "\r\nH3\r\nD3");
    EXPECT_EQ(appendDumpEntry(twoEntries, std::nullopt, "E"), twoEntries + "\r\nE");
    // A limit of 0 keeps just the newest entry, which sets it apart from no limit in the line
    // above.
    EXPECT_EQ(appendDumpEntry(twoEntries, 0u, "E"), "E");
    // The line end is a separator between entries, so the first entry has none before it.
    EXPECT_EQ(appendDumpEntry("", std::nullopt, "E"), "E");
}

TEST(DevoraDump, FormatsEntries) {
    // The fields run from the year down to milliseconds. They are padded in the header, to two
    // digits for most and three for the last, so 42 is shown as 042.
    DumpTime t{2024, 3, 7, 9, 5, 1, 42};
    EXPECT_EQ(dumpEntry(DumpDirection::Send, t, "abc"),
              "-------- Send ----------------->>>\t\t\t\t\t\t\t[Time=2024/03/07 09:05:01:042]\r\n"
              "abc");
    // Only the first 34 characters are compared, which is the direction mark without the time.
    EXPECT_EQ(dumpEntry(DumpDirection::Receive, t, "x").substr(0, 34),
              "<<<-------- Receive --------------");
}

TEST(DevoraDump, MasksSecrets) {
    std::string certification =
        U + "@PJL QORRESOURCEREADDATA LOCATION=\"DEVICESETUP\" SIZE=9\r\n\x01\x00\x06secret" + U;
    std::string masked = maskForDump(certification, DumpSecret::PasswordJob);
    EXPECT_EQ(masked.find("secret"), std::string::npos);
    EXPECT_EQ(masked,
              U + "@PJL QORRESOURCEREADDATA LOCATION=\"DEVICESETUP\" SIZE=9\r\n[masked]" + U);
    // When the expected command is not found, there is no telling where the secret starts, so
    // nothing of the text is kept.
    EXPECT_EQ(maskForDump("no command at all: secret", DumpSecret::PasswordJob), "[masked]");

    // The echoed command stays readable. Everything after its line is replaced, including the line
    // end and form feed that close the answer.
    std::string answer = "@PJL DINQUIRE QORADMINISTRATORPASSWORD\r\nhunter2\r\n\f";
    EXPECT_EQ(maskForDump(answer, DumpSecret::PasswordAnswer),
              "@PJL DINQUIRE QORADMINISTRATORPASSWORD\r\n[masked]");
    // The job that asks for the password names the same command but holds no secret, so the
    // closing exit sequence after it must not be masked.
    std::string inquiry = U + "@PJL DINQUIRE QORADMINISTRATORPASSWORD\r\n" + U;
    EXPECT_EQ(maskForDump(inquiry, DumpSecret::PasswordAnswer), inquiry);

    // Just the account numbers are replaced, while commands and attributes remain. Four digits and
    // two digits both become three stars, so the mask does not show the length. Text with no
    // account in it comes back unchanged.
    struct Case {
        std::string in, out;
    } pins[] = {
        {"@PJL QORJOBACCOUNTID DELETE=1234\r\n", "@PJL QORJOBACCOUNTID DELETE=***\r\n"},
        {"@PJL QORJOBACCOUNTID REGISTRATION=77\r\n", "@PJL QORJOBACCOUNTID REGISTRATION=***\r\n"},
        {"@PJL QORJOBACCOUNTATTRIBUTE JOBACCOUNTID=55 ATTRIBUTE=\"PRINT=ON\"\r\n",
         "@PJL QORJOBACCOUNTATTRIBUTE JOBACCOUNTID=*** ATTRIBUTE=\"PRINT=ON\"\r\n"},
        {"@PJL INFO QORJOBACCOUNTID\r\n\t1234\r\n\t99\r\n\f",
         "@PJL INFO QORJOBACCOUNTID\r\n\t***\r\n\t***\r\n\f"},
        {U + "x" + U, U + "x" + U},
    };
    for (const Case& c : pins) {
        EXPECT_EQ(maskForDump(c.in, DumpSecret::Pin), c.out) << c.in;
    }

    // Scan profiles: the password column of the list, whether written or read.
    const std::string header = "EntryNumber,Name,UserID,Password,FileName\r\n";
    // The header tells which column to mask, and rows are split by the CSV quoting rules. The
    // comma in "A, B" therefore does not shift the column, and a password with a comma and doubled
    // quotes is masked as one field. An empty password stays empty, and SIZE keeps its number
    // although the text gets shorter.
    Case profiles[] = {
        {U + "@PJL QORRESOURCEWRITE LOCATION=\"server_profile\" SIZE=60\r\n" + header +
             "1,Scan,u,pw1,f\r\n2,\"A, B\",u,\"p,\"\"w\",f\r\n3,N,u,,f\r\n" + U,
         U + "@PJL QORRESOURCEWRITE LOCATION=\"server_profile\" SIZE=60\r\n" + header +
             "1,Scan,u,***,f\r\n2,\"A, B\",u,***,f\r\n3,N,u,,f\r\n" + U},
        {"@PJL QORRESOURCEREAD LOCATION=\"server_profile\"\r\n" + header + "1,S,u,pw2,f\r\n\f",
         "@PJL QORRESOURCEREAD LOCATION=\"server_profile\"\r\n" + header + "1,S,u,***,f\r\n\f"},
        // Rows that do not line up with the header keep only their first field.
        {header + "1,A,B,u,pw3,f\r\n2,\"open,u,pw4,f\r\n",
         header + "1,***,***,***,***,***\r\n2,***\r\n"},
    };
    for (const Case& c : profiles) {
        EXPECT_EQ(maskForDump(c.in, DumpSecret::ProfileCsv), c.out) << c.in;
    }
}

// Keys are found in upper, lower or mixed case, with a blank after the equals sign and several
// times in one line. A quoted value is masked up to its closing quote, or to the line end if there
// is none. In the ID list each word of a tabbed line is masked by itself, and a line with only a
// tab stays.
TEST(DevoraDump, MasksEverySpellingOfASecret) {
    struct Case {
        std::string in, out;
    } pins[] = {
        {"@PJL QORJOBACCOUNTINQUIRE JOBACCOUNTID=\"1234\"\r\n",
         "@PJL QORJOBACCOUNTINQUIRE JOBACCOUNTID=\"***\"\r\n"},
        {"@PJL QORJOBACCOUNTINQUIRE JOBACCOUNTID=\"12 34\r\n",
         "@PJL QORJOBACCOUNTINQUIRE JOBACCOUNTID=\"***\r\n"},
        {"@pjl qorjobaccountid delete=1234 registration=99\r\n",
         "@pjl qorjobaccountid delete=*** registration=***\r\n"},
        {"JobAccountId= 77\r\n", "JobAccountId= ***\r\n"},
        {"@PJL INFO QORJOBACCOUNTID\r\n\t 1234 5678\t90\r\n\t\r\n\f",
         "@PJL INFO QORJOBACCOUNTID\r\n\t *** ***\t***\r\n\t\r\n\f"},
    };
    for (const Case& c : pins) {
        EXPECT_EQ(maskForDump(c.in, DumpSecret::Pin), c.out) << c.in;
    }

    // A quoted password holding a line end stays in its row.
    const std::string header = "EntryNumber,Name,UserID,Password,FileName\r\n";
    // Split at plain line ends, the first row would break inside the password and leave "leak"
    // readable. The row after it must still be recognised and masked.
    EXPECT_EQ(maskForDump(header + "1,S,u,\"pw\r\n2,x,y,leak\",f\r\n3,N,u,p3,f\r\n",
                          DumpSecret::ProfileCsv),
              header + "1,S,u,***,f\r\n3,N,u,***,f\r\n");
    // The header is matched without regard to case, and the password is found in the third column
    // here, so its place is not fixed.
    EXPECT_EQ(maskForDump("entrynumber,name,password\r\n1,a,Secret\r\n", DumpSecret::ProfileCsv),
              "entrynumber,name,password\r\n1,a,***\r\n");

    // A caller's raw job is masked by what it holds, in both directions.
    Case raw[] = {
        {U + "@PJL QORRESOURCEREADDATA LOCATION=\"DEVICESETUP\" SIZE=9\r\n\x01\x00\x06secret" + U,
         U + "@PJL QORRESOURCEREADDATA LOCATION=\"DEVICESETUP\" SIZE=9\r\n[masked]" + U},
        {"@PJL DINQUIRE QORADMINISTRATORPASSWORD\r\nhunter2\r\n\f",
         "@PJL DINQUIRE QORADMINISTRATORPASSWORD\r\n[masked]"},
        {"@PJL QORJOBACCOUNTID DELETE=1234\r\nOK\r\n\f",
         "@PJL QORJOBACCOUNTID DELETE=***\r\nOK\r\n\f"},
        {"@PJL QORRESOURCEREAD LOCATION=\"server_profile\"\r\n" + header + "1,S,u,pw,f\r\n\f",
         "@PJL QORRESOURCEREAD LOCATION=\"server_profile\"\r\n" + header + "1,S,u,***,f\r\n\f"},
        {"@PJL ECHO Arvel\r\nArvel\r\n\f", "@PJL ECHO Arvel\r\nArvel\r\n\f"},
    };
    // With Detect the caller does not say what kind of secret to expect. The content selects the
    // same masking the other kinds give, and a plain echo that holds none of them passes through
    // unchanged.
    for (const Case& c : raw) {
        EXPECT_EQ(maskForDump(c.in, DumpSecret::Detect), c.out) << c.in;
    }
}
