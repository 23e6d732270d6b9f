#pragma once
// Record navigator: buttons that move through, insert, delete, edit, post, cancel and
// re-read the records of a data source's data set. Each button is enabled by the data
// set's state and position (no moving back from the first record or on from the last, post
// and cancel only while editing, nothing on a closed data set). It can be rebound to another
// data source at any time and enabled or disabled as a whole (setEnabled). Its buttons take
// no focus, so a grid keeps its typed text until the data set asks for it (posting).
#include <QFlags>
#include <QWidget>
#include <functional>

#include "host/widgets/DataSourceLink.h"

class QToolButton;
class TDataSet;
class TDataSource;

enum TNavigateBtn {
    nbFirst = 0x001,
    nbPrior = 0x002,
    nbNext = 0x004,
    nbLast = 0x008,
    nbInsert = 0x010,
    nbDelete = 0x020,
    nbEdit = 0x040,
    nbPost = 0x080,
    nbCancel = 0x100,
    nbRefresh = 0x200,
};
Q_DECLARE_FLAGS(TNavButtonSet, TNavigateBtn)
Q_DECLARE_OPERATORS_FOR_FLAGS(TNavButtonSet)

class TDBNavigator : public QWidget {
    Q_OBJECT
public:
    using ClickEvent = std::function<void(QObject *sender, TNavigateBtn button)>;

    explicit TDBNavigator(QWidget *parent = nullptr);

    TDataSource *DataSource() const { return link_.source(); }
    void setDataSource(TDataSource *source);
    TNavButtonSet VisibleButtons() const { return visible_; }
    void setVisibleButtons(TNavButtonSet buttons);
    // Ask before deleting (through the modal-interaction seam); on by default.
    bool ConfirmDelete() const { return confirmDelete_; }
    void setConfirmDelete(bool confirm) { confirmDelete_ = confirm; }

    QToolButton *Button(TNavigateBtn button) const;
    static QString Hint(TNavigateBtn button);
    // Runs a button's action as a click does (also when the button is hidden or disabled).
    void BtnClick(TNavigateBtn button);

    // Before the action runs (throwing ends it) and after it ran.
    ClickEvent BeforeAction, OnClick;

private:
    TDataSet *boundDataSet() const;
    void updateButtons();
    void runAction(TNavigateBtn button);

    DataSourceLink link_;
    QList<QPair<TNavigateBtn, QToolButton *>> buttons_;
    TNavButtonSet visible_;
    bool confirmDelete_ = true;
};
