#pragma once
// Saved option sets of the standard filter screen, in the table OPCAOFILTRO (created by
// erp-admin init): one row per name=value line, keyed by screen code, user and set name, and
// one marker row (empty NMCHAVE) so that a set whose list is empty still exists.
#include <QString>
#include <QStringList>

// The user the option sets are stored for: set by the host (SetOptionSetUser), else the login name
// of the operating system.
QString OptionSetUser();
void SetOptionSetUser(const QString &user);

class TOptionSetStore {
public:
    // connectionName: a connection of QSqlDatabase's registry (the host's "dtbGeral" by default).
    explicit TOptionSetStore(const QString &connectionName = {}, const QString &user = {});

    QString User() const { return user_; }

    // Names of the sets of a screen for this user, sorted.
    QStringList Names(const QString &screenCode) const;
    bool Exists(const QString &screenCode, const QString &name) const;
    // The name=value lines of a set (empty when it does not exist).
    QStringList Load(const QString &screenCode, const QString &name) const;
    // Stores the set, replacing one of the same name, in one transaction.
    void Save(const QString &screenCode, const QString &name, const QStringList &lines);
    void Remove(const QString &screenCode, const QString &name);

    // Longest set name the table holds.
    static constexpr int kMaxNameLength = 60;

private:
    QString connectionName_;
    QString user_;
};
