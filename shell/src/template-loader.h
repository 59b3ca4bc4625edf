// Dialog templates of the engines' dialog language modules: Qt Designer UI XML whose controls carry
// the integer property ctrlId, found through langload and built with QUiLoader (by the template
// builder library, loaded at the first template).
#pragma once

#include <QList>
#include <QPair>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "langload/langload.h"

namespace shell {

struct LoadedTemplate {
    QWidget* root = nullptr;
    // The template's controls in template order: ctrlId and widget.
    QList<QPair<int, QPointer<QWidget>>> controls;
};

// Finds template id of a language module.
bool findTemplate(HMODULE module, int id, VQ_DIALOG_TEMPLATE& out);

// Builds a template under parent. makeRoot creates the top widget (a dialog window); without it
// the top widget is a plain widget (a page shown inside another window), whatever the template's
// top class. root is null when the XML cannot be built.
LoadedTemplate buildTemplate(const VQ_DIALOG_TEMPLATE& dialog, QWidget* parent,
                             const std::function<QWidget*(QWidget* parent)>& makeRoot);

// Installs (or removes) the builder through which langload's dialog calls create dialogs from
// templates: the dialog procedure gets WM_INITDIALOG with the caller's parameter and WM_COMMAND
// with the control id of each button clicked; a click on control 1 or 2 that the procedure does
// not handle (it returns 0) ends the dialog with that id, as do Enter (1) and Esc (2).
void installDialogBuilder();
void removeDialogBuilder();

} // namespace shell
