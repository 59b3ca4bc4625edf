// The fuzz entry point of the language modules' loader: any bytes as a file-name pattern and as
// the resource list of a language module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "testsupport/temp-suite.h"

namespace langload_fuzz {

// The suite folder the entry point runs in, with the fuzz module (tests/fuzz-module.cpp) as the
// English module of the pattern "LangFuzz%s.dll", and the user's language English.
std::unique_ptr<testsupport::TempSuite> makeSuite();

// The bytes before the first NUL are a file-name pattern, the bytes after it the module's
// resources. Checks the pattern rule (a bare name without "..", at most one "%s" and no other
// "%") and the names tried for it, and that the module, loaded for one language and registered
// as a multi-language module, gives each string and template the resource the look-up rules
// name: a string cut at a character boundary to its buffer, NUL-terminated, a template with its
// XML and controls, nothing for an id no resource has. Answers what broke ("" when nothing did).
std::string check(const uint8_t* data, size_t size);

} // namespace langload_fuzz
