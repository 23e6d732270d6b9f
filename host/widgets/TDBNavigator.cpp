/*
 * Shows a row of tool buttons that move through and change the data set of a bound data source. A
 * click runs BeforeAction, the data set call and OnClick in that order, then recomputes which
 * buttons are enabled. Signals from the data source lead to the same recomputation, so changes
 * made elsewhere show up too. Both paths get the data set from boundDataSet, which treats a
 * disabled source like a missing one.
 */
#include "host/widgets/TDBNavigator.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include "host/data/TDataSource.h"
#include "host/core/HandlerGuard.h"
#include "host/widgets/DataControlSupport.h"

namespace {

// The order here is the order on screen, and a button is created only for values in this list.
const TNavigateBtn kButtons[] = {nbFirst, nbPrior, nbNext,  nbLast,   nbInsert,
                                 nbDelete, nbEdit, nbPost, nbCancel, nbRefresh};

// These become the Qt object names of the buttons, so code or style sheets that find a button by
// name depend on them.
QString buttonName(TNavigateBtn b) {
    switch (b) {
    case nbFirst: return QStringLiteral("nbFirst");
    case nbPrior: return QStringLiteral("nbPrior");
    case nbNext: return QStringLiteral("nbNext");
    case nbLast: return QStringLiteral("nbLast");
    case nbInsert: return QStringLiteral("nbInsert");
    case nbDelete: return QStringLiteral("nbDelete");
    case nbEdit: return QStringLiteral("nbEdit");
    case nbPost: return QStringLiteral("nbPost");
    case nbCancel: return QStringLiteral("nbCancel");
    case nbRefresh: return QStringLiteral("nbRefresh");
    }
    return {};
}

// The classic navigator glyphs, drawn so they scale and need no image files.
QIcon glyph(TNavigateBtn b) {
    const int s = 16;
    QPixmap pm(s, s);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(QStringLiteral("#202020"));
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(ink);
    // x is the left edge of a triangle 5 wide and 9 high, centred on y 8. For example, triangle(6,
    // true) has its tip at (6, 8) and its base at x 11.
    auto triangle = [&](qreal x, bool left) {
        QPolygonF t;
        if (left)
            t << QPointF(x, 8) << QPointF(x + 5, 3.5) << QPointF(x + 5, 12.5);
        else
            t << QPointF(x + 5, 8) << QPointF(x, 3.5) << QPointF(x, 12.5);
        p.drawPolygon(t);
    };
    switch (b) {
    case nbFirst: p.drawLine(QPointF(4, 3.5), QPointF(4, 12.5)); triangle(6, true); break;
    case nbPrior: triangle(5.5, true); break;
    case nbNext: triangle(5.5, false); break;
    case nbLast: triangle(5, false); p.drawLine(QPointF(12, 3.5), QPointF(12, 12.5)); break;
    case nbInsert: p.drawLine(QPointF(8, 3), QPointF(8, 13)); p.drawLine(QPointF(3, 8), QPointF(13, 8)); break;
    case nbDelete: p.drawLine(QPointF(3, 8), QPointF(13, 8)); break;
    case nbEdit: {
        QPolygonF t;
        t << QPointF(8, 4) << QPointF(13, 11) << QPointF(3, 11);
        p.drawPolygon(t);
        break;
    }
    case nbPost:
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF() << QPointF(3, 8.5) << QPointF(6.5, 12) << QPointF(13, 4));
        break;
    case nbCancel: p.drawLine(QPointF(4, 4), QPointF(12, 12)); p.drawLine(QPointF(12, 4), QPointF(4, 12)); break;
    case nbRefresh: {
        p.setBrush(Qt::NoBrush);
        // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock. This one
        // starts at the top and runs 270 degrees back to three o'clock, leaving the upper right
        // quarter open for the arrowhead.
        p.drawArc(QRectF(3, 3, 10, 10), 90 * 16, 270 * 16);
        p.setBrush(ink);
        p.drawPolygon(QPolygonF() << QPointF(8, 1) << QPointF(11.5, 3) << QPointF(8, 5.5));
        break;
    }
    }
    return QIcon(pm);
}

// An insert counts as editing, since it too ends with a post or a cancel. The data set must not be
// null; updateButtons checks that first.
bool editing(const TDataSet *ds) {
    return ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert;
}

} // namespace

TDBNavigator::TDBNavigator(QWidget *parent)
    : QWidget(parent), link_(this, [this](TDataSource *source) { setDataSource(source); }) {
    setObjectName(QStringLiteral("dbnNavigator"));
    setAccessibleName(QStringLiteral("Navegador"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (TNavigateBtn b : kButtons) {
        auto *button = new QToolButton(this);
        button->setObjectName(buttonName(b));
        button->setIcon(glyph(b));
        button->setToolTip(Hint(b));
        button->setAccessibleName(Hint(b));
        // Without a focus policy a click leaves the keyboard focus where it was, so the control
        // being edited does not lose it to the navigator.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRaise(false);
        button->setMinimumSize(25, 25);
        // The button value is captured by copy because the loop variable is gone by the time of a
        // click.
        connect(button, &QToolButton::clicked, this, [this, b] { BtnClick(b); });
        layout->addWidget(button);
        buttons_ << qMakePair(b, button);
        visible_ |= b;
    }
    updateButtons();
}

QString TDBNavigator::Hint(TNavigateBtn button) {
    switch (button) {
    case nbFirst: return QStringLiteral("Primeiro");
    case nbPrior: return QStringLiteral("Anterior");
    case nbNext: return QStringLiteral("Próximo");
    case nbLast: return QStringLiteral("Último");
    case nbInsert: return QStringLiteral("Incluir");
    case nbDelete: return QStringLiteral("Excluir");
    case nbEdit: return QStringLiteral("Alterar");
    case nbPost: return QStringLiteral("Gravar");
    case nbCancel: return QStringLiteral("Cancelar");
    case nbRefresh: return QStringLiteral("Atualizar");
    }
    return {};
}

// Gives nullptr for a value that has no button, such as a combination of flags.
QToolButton *TDBNavigator::Button(TNavigateBtn button) const {
    for (const auto &entry : buttons_)
        if (entry.first == button)
            return entry.second;
    return nullptr;
}

void TDBNavigator::setDataSource(TDataSource *source) {
    // The function makes the connections for a new source and returns them to link_. Together they
    // cover what updateButtons reads: which data set is bound, its state, its current row and its
    // record count.
    const bool rebound = link_.bind(source, [this](TDataSource *s) {
        auto update = [this] { updateButtons(); };
        return QList<QMetaObject::Connection>{connect(s, &TDataSource::dataSetReplaced, this, update),
                                              connect(s, &TDataSource::stateChanged, this, update),
                                              connect(s, &TDataSource::dataSetChanged, this, update),
                                              connect(s, &TDataSource::scrolled, this, update),
                                              connect(s, &TDataSource::recordInserted, this, update),
                                              connect(s, &TDataSource::recordRemoved, this, update)};
    });
    if (rebound)
        updateButtons();
}

void TDBNavigator::setVisibleButtons(TNavButtonSet buttons) {
    // Visibility is separate from enabling: hidden buttons are still updated, so one shown again
    // already has the right state.
    visible_ = buttons;
    for (const auto &entry : buttons_)
        entry.second->setVisible(buttons.testFlag(entry.first));
}

TDataSet *TDBNavigator::boundDataSet() const {
    TDataSource *source = DataSource();
    return source && source->Enabled() ? source->DataSet() : nullptr;
}

void TDBNavigator::updateButtons() {
    TDataSet *ds = boundDataSet();
    // Each later condition starts from active, directly or through hasRecords, so a null data set
    // is never dereferenced.
    const bool active = ds && ds->Active();
    const bool canModify = active && ds->CanModify();
    const bool isEditing = active && editing(ds);
    const bool hasRecords = active && !ds->IsEmpty();
    // Rows count from zero: with three records, row 0 allows only down, row 2 only up and row 1
    // both. A single record allows neither, and hasRecords rules out an empty data set.
    const bool up = hasRecords && ds->currentRow() > 0;
    const bool down = hasRecords && ds->currentRow() < ds->RecordCount() - 1;
    for (const auto &[b, button] : buttons_) {
        bool enabled = false;
        switch (b) {
        case nbFirst:
        case nbPrior: enabled = up; break;
        case nbNext:
        case nbLast: enabled = down; break;
        case nbInsert: enabled = canModify; break;
        // Delete and insert stay enabled during an edit, whereas edit itself does not.
        case nbDelete: enabled = canModify && hasRecords; break;
        case nbEdit: enabled = canModify && hasRecords && !isEditing; break;
        case nbPost:
        case nbCancel: enabled = canModify && isEditing; break;
        // Refresh does not need canModify, so a read-only data set can be refreshed, but not while
        // a record is being edited.
        case nbRefresh: enabled = active && ds->CanRefresh() && !isEditing; break;
        }
        button->setEnabled(enabled);
    }
}

void TDBNavigator::BtnClick(TNavigateBtn button) {
    // The three steps share one guarded block, so an exception from BeforeAction skips the action
    // and OnClick, and a failing action skips OnClick.
    RunHandler([&] {
        if (BeforeAction)
            BeforeAction(this, button);
        runAction(button);
        if (OnClick)
            OnClick(this, button);
    });
    updateButtons();
}

void TDBNavigator::runAction(TNavigateBtn button) {
    // The data set is looked up after BeforeAction has run, so a handler that rebinds the source
    // or closes the data set is taken into account. With no active data set nothing happens here,
    // yet OnClick still follows.
    TDataSet *ds = boundDataSet();
    if (!ds || !ds->Active())
        return;
    switch (button) {
    case nbFirst: ds->First(); break;
    case nbPrior: ds->Prior(); break;
    case nbNext: ds->Next(); break;
    case nbLast: ds->Last(); break;
    case nbInsert: ds->Insert(); break;
    case nbDelete:
        // The order matters: an empty data set never brings up the question, and with
        // confirmDelete_ off the record is deleted without asking. A declined question leaves the
        // record alone.
        if (!ds->IsEmpty() && (!confirmDelete_ || ConfirmRecordDelete()))
            ds->Delete();
        break;
    case nbEdit: ds->Edit(); break;
    case nbPost: ds->Post(); break;
    case nbCancel: ds->Cancel(); break;
    case nbRefresh: ds->Refresh(); break;
    }
}
