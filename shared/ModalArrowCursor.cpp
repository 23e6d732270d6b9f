/*
 * Pushes an arrow onto Qt's override cursor stack when an override is active; pushed_ ensures one
 * matching pop, even after repeated events.
 */
#include "shared/ModalArrowCursor.h"

#include <QCursor>
#include <QGuiApplication>

void TModalArrowCursor::Shown()
{
    if (!pushed_ && QGuiApplication::overrideCursor()) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
        pushed_ = true;
    }
}

void TModalArrowCursor::Hidden()
{
    if (pushed_) {
        QGuiApplication::restoreOverrideCursor();
        pushed_ = false;
    }
}
