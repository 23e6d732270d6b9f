/*
 * Derives a tool button's icon, tool tip, accessible name and checked state from a few stored
 * properties. Each setter stores its value and then rebuilds what depends on it, so glyph and
 * picture count can be set in either order. A user's click passes through nextCheckState first and
 * then reaches OnClick by the clicked signal, while Click() calls OnClick directly and leaves the
 * checked state alone.
 */
#include "host/ui/TButtonFlat.h"

#include <QIcon>
#include <QPixmap>

#include "host/core/HandlerGuard.h"

TButtonFlat::TButtonFlat(QWidget *parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::TabFocus);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    // OnClick is looked up at the time of the click, so a handler assigned or replaced after
    // construction is used.
    connect(this, &QToolButton::clicked, this, [this] {
        if (OnClick)
            RunHandler([this] { OnClick(this); });
    });
}

TButtonFlat::TButtonFlat(const QString &name, const QString &hint, const QImage &glyph, QWidget *parent)
    : TButtonFlat(parent)
{
    setObjectName(name);
    setHint(hint);
    setGlyph(glyph);
}

void TButtonFlat::setGlyph(const QImage &glyph)
{
    glyph_ = glyph;
    updateIcon();
}

void TButtonFlat::setNumGlyphs(int count)
{
    numGlyphs_ = qBound(1, count, 4);
    updateIcon();
}

void TButtonFlat::updateIcon()
{
    if (glyph_.isNull()) {
        setIcon(QIcon());
        return;
    }
    // A 32x16 glyph with two pictures gives a width of 16: the normal picture takes x 0 to 15, the
    // disabled one 16 to 31. Third and fourth pictures only narrow the width and are not shown.
    const int width = glyph_.width() / numGlyphs_;
    QIcon icon;
    // The glyphs are pixel drawings: at a scale factor of 2 or 3 each pixel becomes a block of
    // pixels, so the edges stay sharp where a smooth scaling would blur them.
    const auto add = [&](const QImage &picture, QIcon::Mode mode) {
        icon.addPixmap(QPixmap::fromImage(picture), mode);
        for (const int ratio : {2, 3}) {
            QImage scaled = picture.scaled(picture.size() * ratio, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            // The ratio keeps the logical size: 16x16 enlarged to 32x32 at ratio 2 still counts as
            // 16x16, with sharper detail.
            scaled.setDevicePixelRatio(ratio);
            icon.addPixmap(QPixmap::fromImage(scaled), mode);
        }
    };
    add(glyph_.copy(0, 0, width, glyph_.height()), QIcon::Normal);
    // With a single picture no disabled one is added, and Qt derives the greyed look from the
    // normal picture.
    if (numGlyphs_ >= 2)
        add(glyph_.copy(width, 0, width, glyph_.height()), QIcon::Disabled);
    setIcon(icon);
    setIconSize(QSize(width, glyph_.height()));
}

void TButtonFlat::setHint(const QString &hint)
{
    hint_ = hint;
    updateToolTip();
    if (text().isEmpty())
        setAccessibleName(hint);
}

void TButtonFlat::setShowHint(bool show)
{
    showHint_ = show;
    updateToolTip();
}

void TButtonFlat::updateToolTip()
{
    setToolTip(showHint_ ? hint_ : QString());
}

void TButtonFlat::setCaption(const QString &caption)
{
    setText(caption);
    setToolButtonStyle(caption.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    setAccessibleName(caption.isEmpty() ? hint_ : QString(caption).remove(QLatin1Char('&')));
}

void TButtonFlat::setGroupIndex(int index)
{
    groupIndex_ = index;
    setCheckable(index != 0);
}

// A grouped button works like a radio button among the direct children of the same parent that
// share its index. With A down, clicking B puts B down and then raises A. Clicking a button that
// is already down raises it only under allowAllUp_.
void TButtonFlat::nextCheckState()
{
    if (groupIndex_ == 0) {
        QToolButton::nextCheckState();
        return;
    }
    if (isChecked()) {
        if (allowAllUp_)
            setChecked(false);
        return;
    }
    setChecked(true);
    if (!parentWidget())
        return;
    for (auto *other : parentWidget()->findChildren<TButtonFlat *>(QString(), Qt::FindDirectChildrenOnly))
        if (other != this && other->groupIndex_ == groupIndex_)
            other->setChecked(false);
}

void TButtonFlat::Click()
{
    if (OnClick)
        OnClick(this);
}
