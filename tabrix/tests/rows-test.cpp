// Rows and texts beyond the fixtures: the document-size rule and its INI file, how headers are
// recognised, fields and lines that are long or malformed, and the row rules of the address books
// and the 12-column PIN lists.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test-util.h"
#include "testsupport/temp-suite.h"

using namespace tabrix_test;

namespace {

std::string headerOf(const char* source) {
    const std::string text = fixture(source);
    return text.substr(0, text.find("\r\n"));
}

// A 25-column profile row whose fields are named by position (from 1); the others hold "v<n>".
std::string profile25Row(std::size_t position, const std::string& value) {
    std::string row;
    for (std::size_t i = 1; i <= 25; ++i) {
        row += (i > 1 ? "," : "") + (i == position ? value : "v" + std::to_string(i));
    }
    return row;
}

// Field n (from 1) of a row with no quoted fields.
std::string fieldOf(const std::string& row, std::size_t n) {
    std::size_t start = 0;
    for (std::size_t i = 1; i < n; ++i) {
        start = row.find(',', start) + 1;
    }
    return row.substr(start, row.find(',', start) - start);
}

// Line 2 of a converted text.
std::string secondLine(const std::optional<std::string>& text) {
    if (!text) {
        return "(none)";
    }
    const std::size_t start = text->find("\r\n") + 2;
    return text->substr(start, text->find("\r\n", start) - start);
}

struct LegalCase {
    const char* ini; // the model INI, or nullptr for none
    const char* documentSize;
    const char* written;
};

TEST(DocumentSize, LegalSizesTakeTheModelsDefault) {
    const LegalCase cases[] = {
        {"[Profile_Def]\r\nDocumentSize=A4/Letter/Legal14,A4\r\n", "LEGAL14", "A4"},
        {"[profile_def]\r\ndocumentsize = \"A4/Letter,Letter\"\r\n", "LEGAL135", "Letter"},
        {"[Profile_Def]\r\nDocumentSize=A4/Letter/Legal14,A4\r\n", "LEGAL", "LEGAL"},
        {"[Profile_Def]\r\nDocumentSize=A4/Letter/Legal14,A4\r\n", "legal14", "legal14"},
        {"[Profile_Def]\r\nDocumentSize=A4/Letter\r\n", "LEGAL14", "LEGAL14"},
        {"[Profile_Def]\r\nProtocol=CIFS/FTP\r\n", "LEGAL14", "LEGAL14"},
        {nullptr, "LEGAL14", "LEGAL14"},
    };
    const std::string header = headerOf("profile-user25.csv");
    for (const LegalCase& c : cases) {
        SCOPED_TRACE(c.ini ? c.ini : "no INI file");
        testsupport::TempSuite suite;
        if (c.ini) {
            suite.writeFile("MFPType_1Def.ini", c.ini);
        } else {
            suite.remove("MFPType_1Def.ini"); // the suite ships one
        }
        const std::string row = secondLine(
            convert(ConvertToArvel, header + "\r\n" + profile25Row(24, c.documentSize) + "\r\n"));
        // Document Size is column 20 of 21.
        EXPECT_EQ(fieldOf(row, 20), c.written) << row;
    }
}

TEST(Recognition, ExactHeadersAndBeginnings) {
    testsupport::TempSuite suite;
    const std::string rows = "\r\n12345,Enable,Enable,Disable,Enable,Disable,Enable\r\n";
    const std::string widened = headerOf("pin7.csv") + "," + rows;
    // One more empty column in the header: the exact comparisons do not know it, the
    // beginning-of-text ones do.
    EXPECT_FALSE(convert(ConvertToArvel, widened));
    EXPECT_FALSE(convert(ConvertToDalvey, widened));
    EXPECT_EQ(secondLine(convert(ConvertToCorrin, widened)),
              "12345,ON,ON,OFF,ON,OFF,ON,ON,ON,ON,ON");
    // A text with LF or CR line ends, a byte-order mark or a quoted header is the same layout
    // as the CR LF text, and converts to the same CR LF rows.
    const std::string crlf = fixture("pin7.csv");
    auto withLineEnd = [&](const char* end) {
        std::string text = crlf;
        for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;
             at += std::strlen(end)) {
            text.replace(at, 2, end);
        }
        return text;
    };
    const std::string plainStart = "PIN Number,Print(Copy),";
    std::string quotedHeader = crlf;
    quotedHeader.replace(0, plainStart.size(), "\"PIN Number\",\"Print(Copy)\",");
    for (const std::string& text :
         {withLineEnd("\n"), withLineEnd("\r"), "\xEF\xBB\xBF" + crlf, quotedHeader}) {
        for (const NamedExport& e : kExports) {
            EXPECT_EQ(convert(e.fn, text), convert(e.fn, crlf)) << e.name;
        }
        EXPECT_TRUE(convert(ConvertToArvel, text));
    }
    // The legend form is recognised by line 1 alone.
    EXPECT_FALSE(convert(ConvertToCorrin, "PIN Number\r\n" + headerOf("pin-legend6.csv") +
                                              "\r\n11,ON,ON,ON,ON,ON,ON\r\n"));
    // A device PIN list line 1 needs a ")" and a character after it before the names.
    EXPECT_FALSE(
        convert(ConvertToArvel, "ID=0-9(5)PRINT,SCANTOEMAIL,SCANTOSERVER,FAX\r\n#1,ON\r\n"));
    EXPECT_TRUE(
        convert(ConvertToArvel, "ID=0-9(5)|PRINT,SCANTOEMAIL,SCANTOSERVER,FAX\r\n#1,ON\r\n"));
    EXPECT_FALSE(convert(ConvertToArvel, "ID=0-9,PRINT,SCANTOEMAIL,SCANTOSERVER,FAX\r\n#1,ON\r\n"));
}

struct RowCase {
    const char* name;
    Export fn;
    const char* source; // the fixture whose header heads the text
    std::string row;
    std::optional<std::string> converted; // line 2 of the result; nothing: the export answers 0
};

void expectRows(const std::vector<RowCase>& cases) {
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = headerOf(c.source) + "\r\n" + c.row + "\r\n";
        const std::optional<std::string> result = convert(c.fn, text);
        if (!c.converted) {
            EXPECT_FALSE(result) << secondLine(result);
        } else {
            EXPECT_EQ(secondLine(result), *c.converted);
        }
    }
}

// 100 characters of the letter that stands for a column of a wide 25-column row.
std::string wideField(int position) {
    return std::string(100, static_cast<char>('a' + position));
}

TEST(Rows, LongAndMalformedFields) {
    testsupport::TempSuite suite;
    const std::string n255(255, 'n');
    const std::string n256(256, 'n');
    std::string wide = "#1";
    for (int i = 2; i <= 25; ++i) {
        wide += "," + wideField(i);
    }
    std::string wide21 = "#1";
    for (int i : {2, 3, 4, 5, 7, 8, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}) {
        wide21 += "," + wideField(i);
    }
    expectRows({
        // Fields hold up to 255 characters (15 in the first Corrin PIN step, 511 in the
        // 12-column step); a longer one, quoted or not, gives no result instead of an empty
        // field.
        {"name of 255", ConvertToArvel, "profile-user25.csv", profile25Row(2, n255),
         "v1," + n255 + ",v3,v4,v5,v7,v8,v12,v13,v14,v15,v16,v17,v18,v19,v20,v21,v22,v23,v24,v25,"},
        {"name of 256", ConvertToArvel, "profile-user25.csv", profile25Row(2, n256), std::nullopt},
        {"quoted name of 256", ConvertToArvel, "profile-user25.csv",
         profile25Row(2, "\"" + n256 + "\""), std::nullopt},
        {"last field of 256", ConvertToArvel, "profile-user25.csv", profile25Row(25, n256),
         std::nullopt},
        {"PIN value of 15", ConvertToCorrin, "pin5.csv", "1,ON,OFF,ON," + std::string(15, 'X'),
         "1,ON,OFF,OFF,ON," + std::string(15, 'X') + ",OFF,ON,OFF,ON,OFF"},
        {"PIN value of 16", ConvertToCorrin, "pin5.csv", "1,ON,OFF,ON," + std::string(16, 'X'),
         std::nullopt},
        {"12-column value of 511", ConvertToGarnock, "pin12.csv",
         "1,ON,ON,ON," + std::string(511, 'O'), "1,ON,ON,ON," + std::string(511, 'O') + ",OFF"},
        {"12-column value of 512", ConvertToGarnock, "pin12.csv",
         "1,ON,ON,ON," + std::string(512, 'O'), std::nullopt},
        // Lines are read whole: a row of 2,500 characters keeps every field.
        {"wide row", ConvertToArvel, "profile-user25.csv", wide, wide21 + ","},
        // A quoted field must end, and end at a ",".
        {"unterminated quote", ConvertToArvel, "profile-user25.csv", "#1,\"Name,CIFS",
         std::nullopt},
        {"text after a quote", ConvertToDalvey, "profile-user21.csv", "#1,\"Name\"x,CIFS",
         std::nullopt},
        {"lone quote", ConvertToBressel, "pin6.csv", "\"", std::nullopt},
        {"quote in a value", ConvertToBressel, "pin6.csv", "7,ON,a\"b,OFF",
         "7,Enable,\"a\"\"b\",Disable,Disable"},
    });
}

TEST(Rows, AddressBookNumbers) {
    testsupport::TempSuite suite;
    expectRows({
        {"entry", ConvertToCorrin, "ab-email.csv", "#5,7,Alice,,a@example.com,",
         "#5,007,Alice,,a@example.com,"},
        {"empty entry number", ConvertToCorrin, "ab-email.csv", "#5,,Alice,,a@example.com,",
         "#5,000,Alice,,a@example.com,"},
        {"long number", ConvertToGarnock, "ab-fax.csv", "1,000000000000000000000042,Team,,,3",
         "01,42,Team,,,3"},
        {"quoted group id", ConvertEmailFaxCommon, "ab-fax.csv", "\"3\",4,Team,,,3",
         "03,04,Team,,,3"},
        {"two fields", ConvertToGarnock, "ab-fax.csv", "#1,2", "#1,002,"},
        {"group id G1", ConvertToCorrin, "ab-email.csv", "G1,2,Sales,,,", std::nullopt},
        {"entry number x", ConvertToGarnock, "ab-email.csv", "#1,x,Alice,,a@example.com,",
         std::nullopt},
        {"negative number", ConvertEmailFaxCommon, "ab-fax.csv", "1,-2,Team,,,", std::nullopt},
    });
    // One malformed row gives no result for the whole text.
    const std::string text = fixture("ab-email.csv") + "G1,2,Sales,,,\r\n";
    EXPECT_FALSE(convert(ConvertToCorrin, text));
}

TEST(Rows, TwelveColumnRowsKeepTheirColumns) {
    testsupport::TempSuite suite;
    const std::string header = headerOf("pin12.csv") + "\r\n";
    // An empty field among the first five stays in its column.
    EXPECT_EQ(
        secondLine(convert(ConvertToGarnock, header + "5,ON,,ON,ON,ON,ON,ON,ON,ON,ON,ON\r\n")),
        "5,ON,,ON,ON,OFF,ON,ON,ON,ON,ON,ON,ON");
    // A row shorter than five fields gets empty ones.
    EXPECT_EQ(secondLine(convert(ConvertToGarnock, header + "5,ON\r\n")), "5,ON,,,,OFF");
}

TEST(Rows, ALineOfAMegabyteIsKeptWhole) {
    testsupport::TempSuite suite;
    const std::string line = "#1," + std::string(1 << 20, 'p');
    const std::optional<std::string> result =
        convert(ConvertToGarnock, headerOf("profile-user36.csv") + "\r\n" + line + "\r\n");
    EXPECT_EQ(secondLine(result), line + ",OFF,OFF,,OFF,,RC4-40,NONE,NONE,NONE,OFF,");
}

} // namespace
