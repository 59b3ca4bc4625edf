// Every export resolves by name in the library the suite folder holds, opened directly and by the
// module name the engines use ("Tabrix.dll"), and converts through the address it resolves to.
#include <dlfcn.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/os/loader.h"
#include "tabrix/tabrix.h"

namespace {

// Taking each name's address fails to compile for a name the header does not declare.
#define TABRIX_EXPORT(name)                                                                        \
    { (static_cast<void>(sizeof(&name)), #name) }
const char* const kExports[] = {
    TABRIX_EXPORT(ConvertToArvel),   TABRIX_EXPORT(ConvertToBressel),
    TABRIX_EXPORT(ConvertToDalvey),  TABRIX_EXPORT(ConvertToEmmert),
    TABRIX_EXPORT(ConvertToFosset),  TABRIX_EXPORT(ConvertToCorrin),
    TABRIX_EXPORT(ConvertToGarnock), TABRIX_EXPORT(ConvertEmailFaxCommon),
};
#undef TABRIX_EXPORT

using Export = int (*)(const char*, int, char*, UINT*);

} // namespace

TEST(TabrixExports, EveryExportResolvesInTheSuiteLibrary) {
    const std::string path = std::string(SUITE_DIR) + "/libtabrix.so";
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    for (const char* name : kExports) {
        EXPECT_NE(::dlsym(library, name), nullptr) << name;
    }
    EXPECT_EQ(::dlsym(library, "convertPinForFamily"), nullptr);
    ::dlclose(library);
}

TEST(TabrixExports, TheEnginesModuleNameLoadsIt) {
    platform::os::Module module("Tabrix.dll");
    ASSERT_TRUE(module) << platform::os::moduleLoadError();
    for (const char* name : kExports) {
        EXPECT_NE(module.symbol<Export>(name), nullptr) << name;
    }
    const std::string text = "PIN Number,Print(Copy),Color Printing,Scan To Email,"
                             "Scan To Network PC,Fax Setting,Scan To USB Memory\r\n"
                             "12345,Enable,Enable,Disable,Enable,Disable,Enable\r\n";
    char out[512] = {};
    UINT size = sizeof out;
    const Export arvel = module.symbol<Export>("ConvertToArvel");
    ASSERT_NE(arvel, nullptr);
    const int n = arvel(text.data(), static_cast<int>(text.size()), out, &size);
    EXPECT_EQ(std::string(out, n > 0 ? n : 0),
              "PIN Number,Print(Copy),Color Printing,Scan To Email,Scan To Network PC,"
              "Fax Setting\r\n12345,Enable,Enable,Disable,Enable,Disable\r\n");
}
