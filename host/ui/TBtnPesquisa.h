#pragma once
// The lookup button tied to an edit: a click raises OnBeforePesq (the screen fills the data set
// behind DataSource; clearing the flag stops the lookup), shows EmptyError when that data set has no
// rows, otherwise offers its rows under Title (single choice, through the modal-interaction seam);
// when the user chose a row it raises OnAfterPesq, with that row current. The focus then returns
// to the associated edit. F9 in the associated edit clicks the button.
#include <QPointer>
#include <functional>

#include "host/data/TDataSource.h" // QPointer needs the complete type
#include "host/ui/TButtonFlat.h"

class TBtnPesquisa : public TButtonFlat {
    Q_OBJECT
public:
    using BeforePesq = std::function<void(QObject *sender, bool &proceed)>;
    using AfterPesq = std::function<void(QObject *sender)>;

    explicit TBtnPesquisa(QWidget *parent = nullptr);

    QWidget *Associate() const { return associate_; }
    void setAssociate(QWidget *edit);
    QString Title() const { return title_; }
    void setTitle(const QString &title) { title_ = title; }
    TDataSource *DataSource() const { return dataSource_; }
    void setDataSource(TDataSource *source) { dataSource_ = source; }
    QString EmptyError() const { return emptyError_; }
    void setEmptyError(const QString &text) { emptyError_ = text; }

    BeforePesq OnBeforePesq;
    AfterPesq OnAfterPesq;

    // The lookup itself; true when the user chose a row. Exceptions (EAbort after EmptyError, the
    // before-event's failures) pass to the caller; a user's click stops them at the button.
    bool Pesquisar();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> associate_;
    QPointer<TDataSource> dataSource_;
    QString title_;
    QString emptyError_;
};
