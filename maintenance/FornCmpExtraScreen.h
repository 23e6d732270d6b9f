#pragma once
// Creating and showing the main screen CMP08100 for the module's entry routine, which so depends
// on these two calls instead of the screen's class.
class QMainWindow;

// Creates the main screen into frmFornCmpExtra with owner as its parent and runs its creation
// handler; if that fails, frmFornCmpExtra stays null and the failure goes on to the caller.
void CreateFornCmpExtra(QMainWindow *owner);

// Shows frmFornCmpExtra (which must exist) in its normal window state.
void ShowFornCmpExtra();
