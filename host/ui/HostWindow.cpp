/*
 * Keeps the main window and its MDI area where other code can get at them and puts screens into
 * that area as frames. SetHostMainWindow must run first: until then the getters and
 * AddHostMdiChild return null. The QPointers turn null by themselves when their object is
 * destroyed.
 */
#include "host/ui/HostWindow.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace {
QPointer<QMainWindow> mainWindow;
QPointer<QMdiArea> mdiArea;
} // namespace

QMainWindow *MainForm()
{
    return mainWindow.data();
}

QMainWindow *HostMainWindow()
{
    return mainWindow.data();
}

QMdiArea *HostMdiArea()
{
    return mdiArea.data();
}

void SetHostMainWindow(QMainWindow *window, QMdiArea *area)
{
    mainWindow = window;
    mdiArea = area;
}

QMdiSubWindow *AddHostMdiChild(QWidget *widget)
{
    if (!mdiArea || !widget)
        return nullptr;
    // A widget already framed in this area gets its own frame back, so adding it twice makes no
    // second frame.
    if (auto *existing = qobject_cast<QMdiSubWindow *>(widget->parentWidget()); existing && existing->mdiArea() == mdiArea)
        return existing;
    QMdiSubWindow *frame = mdiArea->addSubWindow(widget);
    // The screen decides its own lifetime (its close handling releases it); the frame follows it.
    frame->setAttribute(Qt::WA_DeleteOnClose, false);
    QObject::connect(widget, &QObject::destroyed, frame, &QObject::deleteLater);
    return frame;
}
