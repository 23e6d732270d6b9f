#pragma once
// Options of the data-aware grid.
#include <QFlags>

enum TDBGridOption {
    dgEditing = 0x001,             // cells can be edited, records inserted and deleted from the keyboard
    dgTitles = 0x002,              // column titles
    dgIndicator = 0x004,           // row indicator column (current record and its state)
    dgColumnResize = 0x008,        // columns can be resized by dragging their titles
    dgColLines = 0x010,            // lines between columns
    dgRowLines = 0x020,            // lines between rows
    dgTabs = 0x040,                // Tab and Shift+Tab move between columns instead of leaving the grid
    dgAlwaysShowSelection = 0x080, // the selected cell stays highlighted without the focus
    dgConfirmDelete = 0x100,       // Ctrl+Delete asks before deleting
    dgCancelOnExit = 0x200,        // leaving the grid cancels an insert nothing was typed into
};
Q_DECLARE_FLAGS(TDBGridOptions, TDBGridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDBGridOptions)

inline constexpr TDBGridOptions DefaultDBGridOptions{dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines
                                                    | dgRowLines | dgTabs | dgConfirmDelete | dgCancelOnExit};
