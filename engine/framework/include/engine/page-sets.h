// The page, control and menu sets the framework builds for the device-manager engines: the
// pages every such engine has (information 110, device password 121, search 135, progress 112),
// and the scan-profile engine's set (entry page 141, import pages 131 and 132, its menus, its
// item record and field tables). An engine's buildPages, buildPageControls and buildMenus hooks
// call these in its own page order.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "engine/framework.h"

namespace engine {

// ---- Pages of every device-manager engine -------------------------------------------------------

// Page 110 (information: version and company name, OK).
void addInformationPage(Framework& fw);
void buildInformationPageControls(Framework& fw);
// Pages 121 (device password), 135 (search) and 112 (progress), in that order.
void addCommonPages(Framework& fw);
void buildCommonPageControls(Framework& fw);

// ---- The scan-profile engine --------------------------------------------------------------------

// One scan profile: the item header and the profile's texts (device values, zero-terminated).
struct PROFILE_ITEM {
    ItemHeader header;
    char name[256];
    char protocol[256];
    char targetURL[256];
    char portNumber[256];
    char userName[256];
    char password[256];
    char fileName[256];
    char subFolder[16];
    char density[16];
    char documentSize[16];
    char colorFileFormat[16];
    char colorCompressionRate[16];
    char colorResolution[16];
    char bwFileFormat[16];
    char bwCompressionRate[16];
    char bwResolution[16];
    char grayFileFormat[16];
    char grayCompressionRate[16];
    char grayResolution[16];
    char grayscale[16];
    char ftpPassiveMode[16];
    char hostKanjiCode[16];
    char cifsCharacterSet[16];
    char encodeCommunication[16];
};

// Item fields of a profile (list cells, sorting, dialog lists): 0 name (row image 4), 1 protocol,
// 2 target URL, 3 number, 4 port number, 5 user name, 6 password, 7 file name, 8 sub-folder,
// 9 density, 10 document size, 11 to 13 colour format, compression and resolution, 14 to 16
// black-and-white, 17 to 19 grey, 20 grayscale, 21 FTP passive mode, 22 host kanji code, 23 CIFS
// character set, 24 encode communication.
inline constexpr int kProfileFieldCount = 25;
// The text of one field and, for field 0, the row image.
std::string profileFieldText(const PROFILE_ITEM& item, int field, int* image);
// The same text as a view of the record's own bytes (valid while the record is), for an
// engine's EngineHooks::itemFieldView.
std::string_view profileFieldView(const PROFILE_ITEM& item, int field, int* image);
// The field an entry-page (141) control is saved into; nothing for other controls.
std::optional<EngineHooks::ItemField> profileEntryPageField(int pageId, int controlId);

// The scan-profile pages in their order: 110, 141, 131, 132, 121, 135, 112. Fails when the
// command line's model has no limits file (page 141 reads its forbidden file-name characters
// and its host-kanji setting there).
bool buildProfilePages(Framework& fw);
bool buildProfilePageControls(Framework& fw);
// The scan-profile menus, toolbar and context menu (with the device sub-menu of the device-list
// file).
bool buildProfileMenus(Framework& fw, MenuBuilder& menus);

// The keys of <limits file> [Profile_Def] that hold the twenty choice lists of a profile store,
// by list index (Protocol 0, PortLimit 1, ... CIFSEncodeCommunication 19).
extern const std::array<const char*, kDefListCount> kProfileDefListKeys;

// <limits file> [Profile_Def] FileNameDisableStr (the characters a file name may not hold) and
// HostKanjiCodeSetting; the limits file of a base name ("MFPType_1" -> "MFPType_1Def.ini").
std::optional<std::string> profileDefFileNameDisableStr(Framework& fw, const std::string& defBase);
int profileDefHostKanjiCodeSetting(Framework& fw, const std::string& defBase);

} // namespace engine
