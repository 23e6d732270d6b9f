#pragma once
// What every standard screen does the same way: fill its message table from the screen's message
// resource, and answer its help button.
#include <QString>

class TMessages;

// Loads ":/messages/<screenCode>" into messages when that table is still empty and the resource
// exists (a screen that filled its table in code keeps it).
void LoadScreenMessages(TMessages *messages, const QString &screenCode);

// The help of a screen: its page (help file and context, host/core/HelpPages.h) in the help window.
void ShowScreenHelp(const QString &helpFile, int helpContext);
