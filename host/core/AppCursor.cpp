/*
 * Pushes and pops the wait cursor on Qt's override-cursor stack, doing nothing when the
 * application object is missing or has no GUI.
 */
#include "host/core/AppCursor.h"

#include <QCursor>
#include <QGuiApplication>

void SetAppCursorHourglass()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void RestoreAppCursor()
{
    // Restoring with no cursor set does nothing.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) && QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}
