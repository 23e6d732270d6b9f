#pragma once
// Loads a module library of the ERP with QLibrary and calls its entry routine (extern "C",
// no arguments). Libraries stay loaded for the rest of the run: the module keeps its state.
#include <QString>

// Where a module library is: in ../lib relative to the executable, or next to it. Returns the
// first candidate when none exists (so that messages name it).
QString ModuleLibraryPath(const QString &fileName);

// Loads libraryPath, resolves entryName and calls it. A missing or unloadable library, or a
// missing entry routine, throws std::runtime_error with a Portuguese message naming the file;
// failures of the entry routine itself pass through unchanged.
void RunModuleEntry(const QString &libraryPath, const char *entryName = "IniProc");
