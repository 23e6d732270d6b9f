#pragma once
// What every standard screen does the same way: fill its message table from the screen's message
// resource, and answer its help button.
#include <QString>

class TMessages;

// Loads ":/messages/<screenCode>" into messages when that table is still empty and the resource
// exists (a screen that filled its table in code keeps it).
void LoadScreenMessages(TMessages *messages, const QString &screenCode);

// The help of a screen: tells the user which help file and topic belong to it, since no help
// viewer is installed with the client.
void ShowScreenHelp(const QString &helpFile, int helpContext);
