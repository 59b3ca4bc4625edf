// Every export named in exports.inc is declared by the public headers and resolves in the
// library the suite folder holds.
#include <dlfcn.h>

#include <string>

#include <gtest/gtest.h>

#include "tools/tools.h"

namespace {

struct Export {
    const char* name;
};

// Taking each name's address in an unevaluated context fails to compile for a name the headers
// do not declare.
#define TOOLS_EXPORT(name) {(static_cast<void>(sizeof(&name)), #name)},
const Export kExports[] = {
#include "exports.inc"
};
#undef TOOLS_EXPORT

} // namespace

TEST(ToolsExports, EveryExportResolvesInTheSuiteLibrary) {
    const std::string path = std::string(SUITE_DIR) + "/libtools.so";
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    for (const Export& e : kExports) {
        EXPECT_NE(::dlsym(library, e.name), nullptr) << e.name;
    }
    ::dlclose(library);
}

TEST(ToolsExports, InternalSymbolsStayHidden) {
    const std::string path = std::string(SUITE_DIR) + "/libtools.so";
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    EXPECT_EQ(::dlsym(library, "_ZN5tools16processLockTableEv"), nullptr);
    ::dlclose(library);
}
