#pragma once
// A selection group: a group box with the radio "Todos" (all), the radio "Lista" (a list) and a
// search button that runs the multi-choice lookup over the group's lookup data set. It yields the
// all-flag "T" or the key list the lookup returned. Every group of every screen is this one class;
// what differs between groups is in TSelectionGroupSettings alone.
#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>
#include <initializer_list>

class QGroupBox;
class QRadioButton;
class QWidget;
class TButtonFlat;
class TDataSource;
class TMessages;

// F9 as the key-down handlers see it (the platform's virtual-key code), whatever the shift state.
inline constexpr int VK_F9 = 120;

// The platform's virtual-key code of a Qt key: F1..F24 give 112..135, letters their upper-case
// code, digits theirs; other keys keep their Qt code.
int VirtualKeyFromQt(int qtKey);

enum class TFocusOnFailure {
    BeforeMessage, // the list radio gets the focus, then the message shows
    AfterMessage   // the message shows; the focus moves once it is closed
};

struct TSelectionGroupSettings {
    QString entity;            // names the controls: "grb"/"rbtTodos"/"rbtLista"/"sbtPesq" + entity
    QString caption;           // group box caption: "Estado", "Fornecedor de Destino"
    QString groupBoxName;      // when the box is not "grb" + entity ("grbFilial")
    QString searchButtonName;  // when the button is not "sbtPesq" + entity ("sbtPesqListaForn")

    QString *keyList = nullptr;       // the screen's key list (stListaEstado, ...); the group writes it
    TDataSource *lookupSource = nullptr; // the rows the lookup offers
    QString keyField;                 // "CHAVE", "CDFORNECED"
    std::function<void()> refreshLookup; // brings the lookup data set up to date before each search

    TMessages *messages = nullptr; // the screen's msgPadrao
    QString titleKey;              // "Titulo_Estado"
    QString emptyLookupKey;        // "N_Estado"; used when checkEmptyLookup
    QString missingListKey;        // "Estado_DINF"

    bool checkEmptyLookup = true;      // an empty lookup shows emptyLookupKey and ends the search
    bool listCheckedAtStart = false;   // "Lista" checked at start (otherwise "Todos")
    bool searchEnabledAtStart = false;
    bool allEmptiesList = true;        // the all radio empties the key list (not the export's suppliers)
    TFocusOnFailure focusOnFailure = TFocusOnFailure::BeforeMessage;

    // Layout inside the group box.
    QPoint allPos{6, 15};
    QPoint listPos{6, 40};
    QPoint searchPos{62, 40};
};

// The choice as two strings: (key list, "") with "Lista", ("", "T") with "Todos".
struct TSelectionPair {
    QString keyList;
    QString allFlag;
};

class TSelectionGroup : public QObject {
    Q_OBJECT
public:
    TSelectionGroup(QWidget *parent, const TSelectionGroupSettings &settings);

    QGroupBox *groupBox() const { return grb_; }
    QRadioButton *rbtTodos() const { return rbtTodos_; }
    QRadioButton *rbtLista() const { return rbtLista_; }
    TButtonFlat *sbtPesq() const { return sbtPesq_; }
    const TSelectionGroupSettings &settings() const { return settings_; }
    QString keyList() const { return settings_.keyList ? *settings_.keyList : QString(); }

    // The four handlers; a screen's handlers of its own names (rbtTodosEstadoClick, ...) call these.
    // The radios' and button's events are bound to them, with exceptions stopped at that boundary.
    void rbtTodosClick(QObject *sender);
    void rbtListaClick(QObject *sender);
    // key is a virtual-key code; F9 runs the search with the search button as sender, enabled or not.
    // The key is left unchanged.
    void rbtListaKeyDown(QObject *sender, int &key, Qt::KeyboardModifiers shift);
    void sbtPesqClick(QObject *sender);

    // "T" with "Todos", else the key list.
    QString SelectionValue() const;
    TSelectionPair SelectionPair() const;
    bool AllChecked() const;

    // With "Lista" and an empty key list: the missing-list message (MensErro, which throws EAbort),
    // with the focus on the list radio before or after the message as the settings say.
    void Validate() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString text(const QString &key) const;

    TSelectionGroupSettings settings_;
    QGroupBox *grb_;
    QRadioButton *rbtTodos_;
    QRadioButton *rbtLista_;
    TButtonFlat *sbtPesq_;
};

// A screen's validation over its groups in its order; stops at the first failing group (EAbort).
void ValidateSelectionGroups(std::initializer_list<const TSelectionGroup *> groups);
