/*
 * Runs each modal dialog on the stack and hands its outcome to the caller through a key list or
 * the data set's current record. A missing data set gives false before a dialog is built.
 */
#include "host/ui/LookupDialogs.h"

#include "host/data/TDataSource.h"
#include "host/ui/LookupViewSupport.h"
#include "host/ui/TFindDialog.h"
#include "host/ui/TListLookupDialog.h"
#include "host/ui/TSingleLookupDialog.h"

bool RunListLookupDialog(QWidget *parent, TDataSource *source, const QString &keyField, const QString &title,
                         QString &keyList)
{
    TDataSet *dataSet = source ? source->DataSet() : nullptr;
    if (!dataSet)
        return false;
    TListLookupDialog dialog(dataSet, keyField, title, keyList, parent);
    if (ExecReturningActivation(dialog) != QDialog::Accepted)
        return false;
    // Written only after OK, so a cancelled dialog leaves the caller's list alone.
    keyList = dialog.keyList();
    return true;
}

bool RunSingleLookupDialog(QWidget *parent, TDataSource *source, const QString &title)
{
    TDataSet *dataSet = source ? source->DataSet() : nullptr;
    if (!dataSet)
        return false;
    TSingleLookupDialog dialog(dataSet, title, parent);
    if (ExecReturningActivation(dialog) != QDialog::Accepted || dialog.chosenRow() < 0)
        return false;
    // Dialog rows count from 0 and record numbers from 1: chosen row 0 becomes record 1.
    dataSet->setRecNo(dialog.chosenRow() + 1);
    return true;
}

bool RunFindDialog(QWidget *parent, TDataSet *dataSet, const QString &title)
{
    if (!dataSet)
        return false;
    TFindDialog dialog(dataSet, title, parent);
    ExecReturningActivation(dialog);
    return dialog.foundAny();
}
