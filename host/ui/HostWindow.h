#pragma once
// The host's main window and its MDI area, as the module sees them: screens are created with
// the main window as parent and become MDI children; the wait animation is shown over it.
class QMainWindow;
class QMdiArea;
class QMdiSubWindow;
class QWidget;

// The application's main form; null until the client (or a test) has set one.
QMainWindow *MainForm();
QMainWindow *HostMainWindow();
QMdiArea *HostMdiArea();
void SetHostMainWindow(QMainWindow *window, QMdiArea *mdiArea);

// Puts widget into the host's MDI area as a child window and returns its frame; without an MDI
// area (a test without a main window) returns null and leaves widget a window of its own.
QMdiSubWindow *AddHostMdiChild(QWidget *widget);
