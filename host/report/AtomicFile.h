#pragma once
// Writes a file through a temporary file renamed over the target once complete (QSaveFile): a
// failure, or an exception thrown by write, leaves no file or the previous one whole.
#include <QIODevice>
#include <QString>
#include <functional>

// Throws EReportError naming the file and the reason when it cannot be written.
void WriteFileAtomically(const QString &path, const std::function<void(QIODevice &out)> &write);
