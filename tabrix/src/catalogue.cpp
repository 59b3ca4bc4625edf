// The header catalogue.
#include "catalogue.h"

#include <array>
#include <utility>

namespace tabrix {
namespace {

#define TABRIX_PROFILE_35_USER                                                                     \
    "RecordID,Name,Protocol,URL,Port Number,FTP PASV Mode,User Name,Password,Host KANJI Code,"     \
    "Encode,File Name,Manuscript Kind,Background Removal,Densty,Resolution,Document Size,"         \
    "Contrast,Hue,Saturation,Red,Green,Blue,Grayscale,Color File Format,Gray File Format,"         \
    "BW File Format,Color Compression Rate,Gray Compression Rate,BW Compression Rate,"             \
    "Frame Remove,Frame Remove Margin (mm),Frame Remove Margin (inch),Center Remove,"              \
    "Center Remove Margin (mm),Center Remove Margin (inch)"
#define TABRIX_PROFILE_35_DEVICE                                                                   \
    "RecordID,Name,Protocol,TargetURL,PortNumber,FTPPassiveMode,UserID,Password,FTPCodeType,"      \
    "EncipherMode,FileName,ImageType,BackGroundRemoval,Density,Resolution,DocumentSize,Contrast,"  \
    "Hue,Saturation,RedDensity,GreenDensity,BlueDensity,Grayscale,ColorFileFormat,"                \
    "GrayFileFormat,BwFileFormat,ColorCompression Rate,GrayCompression Rate,"                      \
    "BwCompression Rate,EdgeErase,EdgeEraseAmountMM,EdgeEraseAmountInch,CenterErase,"              \
    "CenterEraseAmountMM,CenterEraseAmountInch"
// The added text starts with its own comma, because adjacent literals are joined with nothing
// between them. The 35-column header is therefore a true prefix of the 36- and 46-column ones.
#define TABRIX_PROFILE_36_USER TABRIX_PROFILE_35_USER ",CIFS Character Set"
#define TABRIX_PROFILE_36_DEVICE TABRIX_PROFILE_35_DEVICE ",CIFSCodeType"
#define TABRIX_PIN_6                                                                               \
    "PIN Number,Print(Copy),Color Printing,Scan To Email,Scan To Network PC,Fax Setting"
#define TABRIX_PIN_7 TABRIX_PIN_6 ",Scan To USB Memory"
// The PIN headers grow the same way, 6 to 7 to 11 to 13 columns. The 5- and 12-column lists stand
// apart: the first has no Color Printing and the second no Fax Setting, so they are written out in
// full.
#define TABRIX_PIN_11 TABRIX_PIN_7 ",PC Print,PC Print(Color),Scan To Print,Scan To Print(Color)"
#define TABRIX_LEGEND_6                                                                            \
    "PRINT=OFF/ON(ON),COLOR=OFF/ON/MONO(ON),SCANTOEMAIL=OFF/ON(ON),SCANTOSERVER=OFF/ON(ON),"       \
    "SCANTOUSBMEMORY=OFF/ON(ON),FAX=OFF/ON(ON)"
#define TABRIX_LEGEND_10                                                                           \
    TABRIX_LEGEND_6 ",PCPRN=OFF/ON(ON),PCPRNCOL=OFF/ON/MONO(ON),SCANTOPRN=OFF/ON(ON),"             \
                    "SCANTOPRNCOL=OFF/ON(ON)"

constexpr std::array<std::pair<Layout, std::string_view>, 26> kHeaders = {{
    {Layout::AddressBookEmail, "RecordID,EntryNumber,Name,Pinyin,EmailAddress,Members"},
    {Layout::AddressBookFax, "RecordID,EntryNumber,Name,Pinyin,FaxNumber,Members"},
    {Layout::ProfileUser25,
     "ID,Name,Protocol,URL,Port Number,FTP PASV Mode,User Name,Password,Host KANJI Code,"
     "CIFS Character Set,Encode Communication,File Name,Sub-Folder,Color File Format,"
     "Color Compression Rate,Color Resolution,Gray File Format,Gray Compression Rate,"
     "Gray Resolution,BW File Format,BW Compression Rate,BW Resolution,Densty,Document Size,"
     "Grayscale"},
    {Layout::ProfileDevice25,
     "EntryNumber,Name,Protocol,TargetURL,PortNumber,FTPPassiveMode,UserID,Password,FTPCodeType,"
     "CIFSCodeType,EncipherMode,FileName,Subfolder,ColorFileFormat,ColorCompression Rate,"
     "ColorResolution,GrayFileFormat,GrayCompression Rate,GrayResolution,BwFileFormat,"
     "BwCompression Rate,BwResolution,Density,DocumentSize,Grayscale"},
    {Layout::ProfileUser21,
     "ID,Name,Protocol,URL,Port Number,User Name,Password,File Name,Sub-Folder,"
     "Color File Format,Color Compression Rate,Color Resolution,Gray File Format,"
     "Gray Compression Rate,Gray Resolution,BW File Format,BW Compression Rate,BW Resolution,"
     "Densty,Document Size,Grayscale"},
    {Layout::ProfileDevice21,
     "EntryNumber,Name,Protocol,TargetURL,PortNumber,UserID,Password,FileName,Subfolder,"
     "ColorFileFormat,ColorCompresstionRate,ColorResolution,GrayFileFormat,"
     "GrayCompresstionRate,GrayResolution,BwFileFormat,BwCompresstionRate,BwResolution,Density,"
     "DocumentSize,Grayscale"},
    {Layout::ProfileUser35, TABRIX_PROFILE_35_USER},
    {Layout::ProfileDevice35, TABRIX_PROFILE_35_DEVICE},
    {Layout::ProfileUser36, TABRIX_PROFILE_36_USER},
    {Layout::ProfileDevice36, TABRIX_PROFILE_36_DEVICE},
    {Layout::ProfileUser46,
     TABRIX_PROFILE_36_USER ",PDF Encryption,Use Default User Password,PDF User Password,"
                            "Use Default Owner Password,PDF Owner Password,PDF Encryption Level,"
                            "PDF Authority Print,PDF Authority Extract,PDF Authority Modify,"
                            "Back Image Removal Mode"},
    {Layout::ProfileDevice46,
     TABRIX_PROFILE_36_DEVICE ",PDFEncryption,UseDefaultUserPassword,PDFUserPassword,"
                              "UseDefaultOwnerPassword,PDFOwnerPassword,PDFEncryptionLevel,"
                              "PDFAuthorityPrint,PDFAuthorityExtract,PDFAuthorityModify,"
                              "BackImageRemovalMode"},
    {Layout::ProfilePinyinUser, "RecordID,Name,Pinyin,URL,Port Number"},
    {Layout::ProfilePinyinDevice, "RecordID,Name,Pinyin,TargetURL,PortNumber"},
    {Layout::PinList5, "PIN Number,Print(Copy),Scan To Email,Scan To Network PC,Fax Setting"},
    {Layout::PinList6, TABRIX_PIN_6},
    {Layout::PinList7, TABRIX_PIN_7},
    {Layout::PinList11, TABRIX_PIN_11},
    {Layout::PinList12,
     "PIN Number,Print(Copy),Color Printing,Scan To Email,Scan To Network PC,Scan To USB Memory,"
     "PC Print,PC Print(Color),Scan To Print,Scan To Print(Color),USB Memory To Print,"
     "USB Memory To Print(Color)"},
    {Layout::PinList13, TABRIX_PIN_11 ",USB Memory To Print,USB Memory To Print(Color)"},
    {Layout::PinDeviceList4, "PRINT,SCANTOEMAIL,SCANTOSERVER,FAX"},
    {Layout::PinDeviceList5, "PRINT,COLOR,SCANTOEMAIL,SCANTOSERVER,FAX"},
    {Layout::PinDeviceList6, "PRINT,COLOR,SCANTOEMAIL,SCANTOSERVER,SCANTOUSBMEMORY,FAX"},
    {Layout::PinLegend6, TABRIX_LEGEND_6},
    {Layout::PinLegend10, TABRIX_LEGEND_10},
    {Layout::PinLegend12,
     TABRIX_LEGEND_10 ",USBMEMORYTOPRN=OFF/ON(ON),USBMEMORYTOPRNCOL=OFF/ON/MONO(ON)"},
}};

// The names of these three layouts follow an "ID=...(...)," part in the line. A further layout of
// that form has to be listed here, or isExactly would compare its names with the whole line.
bool isDeviceList(Layout layout) {
    return layout == Layout::PinDeviceList4 || layout == Layout::PinDeviceList5 ||
           layout == Layout::PinDeviceList6;
}

bool isHeaderLine(std::string_view line1) {
    return line1.find_first_of("\r\n") == std::string_view::npos;
}

} // namespace

// The view points into string literals, so it stays valid for the whole run and callers need not
// copy it.
std::string_view header(Layout layout) {
    for (const auto& [entry, text] : kHeaders) {
        if (entry == layout) {
            return text;
        }
    }
    return {};
}

bool isExactly(std::string_view line1, Layout layout) {
    if (!isHeaderLine(line1)) {
        return false;
    }
    if (!isDeviceList(layout)) {
        return line1 == header(layout);
    }
    // "ID=<low>-<high>(<count>)," then the attribute names the device reports.
    const std::size_t close = line1.find(')');
    // For "ID=1-50(50),PRINT,..." the ")" is at index 10, so the names start at 12, past the
    // comma. The order of the tests matters: npos is ruled out before 2 is added, and the size is
    // checked because substr throws when its start lies beyond the end. The character skipped
    // after ")" is not compared.
    return line1.starts_with("ID") && close != std::string_view::npos &&
           close + 2 <= line1.size() && line1.substr(close + 2) == header(layout);
}

// A 46-column profile line also begins with the 36- and 35-column headers of its wording, so a
// caller that must tell them apart has to try the longest first or use isExactly.
bool beginsWith(std::string_view line1, Layout layout) {
    return isHeaderLine(line1) && line1.starts_with(header(layout));
}

// The same nesting applies to the legends: a line with the 12-entry legend also holds the 10- and
// 6-entry ones.
bool holds(std::string_view line1, Layout layout) {
    return isHeaderLine(line1) && line1.find(header(layout)) != std::string_view::npos;
}

bool beginsWith(std::string_view line1, Wordings wordings) {
    return beginsWith(line1, wordings.user) || beginsWith(line1, wordings.device);
}

// Carries the wording over to another layout: a line that begins with the 35-column device header,
// asked for kProfile36, gives ProfileDevice36. In each pair of the catalogue the two headers part
// within the first five columns, so at most one can match and the order of the two tests does not
// matter.
std::optional<Layout> sameWording(std::string_view line1, Wordings from, Wordings to) {
    if (beginsWith(line1, from.user)) {
        return to.user;
    }
    if (beginsWith(line1, from.device)) {
        return to.device;
    }
    return std::nullopt;
}

} // namespace tabrix
