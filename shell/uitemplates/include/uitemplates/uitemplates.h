// The builder of dialog templates (Qt Designer UI XML) with QUiLoader, a library of its own that
// the programs load when they build their first template: Qt's UI tools, and the OpenGL
// libraries they link, are then mapped only by a program that shows a template, and only from
// then on.
#pragma once

#include <cstddef>

#include "platform/os/export.h"

class QWidget;

// Creates the top widget of a template under parent, for UiTemplateBuild.
typedef QWidget* (*UITEMPLATE_MAKE_ROOT)(void* context, QWidget* parent);

// Builds the template xml (size bytes) under parent, on the user-interface thread. The top widget
// is the one makeRoot creates (a plain widget when makeRoot is null), whatever the template's top
// class; a build may start inside another's makeRoot. Null when the XML cannot be built, with the
// reason in error (errorSize bytes at most, terminated).
SUITE_API QWidget* UiTemplateBuild(const char* xml, size_t size, QWidget* parent,
                                   UITEMPLATE_MAKE_ROOT makeRoot, void* context, char* error,
                                   size_t errorSize);
