#pragma once
// What the data-aware grid and navigator share besides the handler guard
// (host/core/HandlerGuard.h).

// Asks the user (through the modal-interaction seam) to confirm deleting the current record.
bool ConfirmRecordDelete();
