// The program's error boxes.
#include "messages.h"

#include "platform/ui/services.h"

namespace velmora::app {

// The error builds its own caption and message from the context; the box gets no parent window and
// offers only OK.
void showError(const model::ProgramError& error, const model::ProgramContext& context) {
    const model::ProgramError::Shown shown = error.describe(context);
    platform::ui::services().messageBox(nullptr, shown.message, shown.caption,
                                        platform::ui::kMbOk | platform::ui::kMbIconWarning);
}

} // namespace velmora::app
