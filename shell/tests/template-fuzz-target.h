// The fuzz entry point of the dialog templates' loader: any bytes as a template's UI XML, built
// as the shell builds the engines' pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "testsupport/temp-suite.h"

namespace template_fuzz {

// The suite folder the entry point runs in (the template builder library is loaded from it).
std::unique_ptr<testsupport::TempSuite> makeSuite();

// Builds the bytes, when langpack takes them as a template, with the controls it reads from them:
// the template is built or refused without harm, and in one that is built each control found is
// a widget of its class (one the builder knows) under its ctrlId, its own widget and no other
// control's. Answers what broke ("" when nothing did).
std::string check(const uint8_t* data, size_t size);

} // namespace template_fuzz
