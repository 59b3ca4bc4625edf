// How the program shows its error object: a warning box with the error's caption and message.
#pragma once

#include "velmora/model/errors.h"

namespace velmora::app {

void showError(const model::ProgramError& error, const model::ProgramContext& context);

} // namespace velmora::app
