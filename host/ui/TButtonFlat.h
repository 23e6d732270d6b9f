#pragma once
// The flat tool button of every toolbar and search button: a glyph holding NumGlyphs pictures side
// by side (normal, then disabled), a hint shown as tool tip and used as accessible name when the
// button has no caption, and a click handler that also runs when code calls Click().
#include <QImage>
#include <QToolButton>
#include <functional>

class TButtonFlat : public QToolButton {
    Q_OBJECT
public:
    using ClickHandler = std::function<void(QObject *sender)>;

    explicit TButtonFlat(QWidget *parent = nullptr);
    TButtonFlat(const QString &name, const QString &hint, const QImage &glyph, QWidget *parent = nullptr);

    QImage Glyph() const { return glyph_; }
    void setGlyph(const QImage &glyph);
    int NumGlyphs() const { return numGlyphs_; }
    void setNumGlyphs(int count);

    bool Flat() const { return autoRaise(); }
    void setFlat(bool flat) { setAutoRaise(flat); }

    QString Hint() const { return hint_; }
    void setHint(const QString &hint);
    bool ShowHint() const { return showHint_; }
    void setShowHint(bool show);

    QString Caption() const { return text(); }
    void setCaption(const QString &caption);

    // Grouped speed-button behaviour: with AllowAllUp a down button comes up on a second click.
    // Buttons are ungrouped unless setGroupIndex gives them a group; then they stay down when clicked.
    bool AllowAllUp() const { return allowAllUp_; }
    void setAllowAllUp(bool allow) { allowAllUp_ = allow; }
    int GroupIndex() const { return groupIndex_; }
    void setGroupIndex(int index);

    // The click handler; runs on a user's click (with exceptions stopped at this boundary) and on
    // Click(), where exceptions pass to the caller. Click() runs it whether the button is enabled or not.
    ClickHandler OnClick;
    void Click();

protected:
    void nextCheckState() override;

private:
    void updateIcon();
    void updateToolTip();

    QImage glyph_;
    int numGlyphs_ = 2;
    QString hint_;
    bool showHint_ = true;
    bool allowAllUp_ = false;
    int groupIndex_ = 0;
};
