/*
 * Shows one report page at a time as an image and keeps navigation, zoom and row reading in step.
 * Page and zoom changes end in showPage(), which gets the image from pageImage(), either cached or
 * newly painted. With a feed, a timer calls readPart() to read rows in short parts; ReadAll()
 * stops the timer and reads the rest in one go, and both end in readFinished(). pages_ is a
 * reference to an object that grows while the feed runs, so it must outlive the dialog.
 */
#include "host/report/TReportPreview.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "host/report/ReportPages.h"
#include "host/core/EAbort.h"
#include "host/core/ModalInteraction.h"

namespace {

// Paper sizes come in points, 72 to the inch, so pixels are points * 96 / 72 at zoom 1: an A4
// width of 595 points gives 793 pixels.
constexpr double kScreenDpi = 96.0;
// Limits memory: one A4 page at zoom 1 takes about 3.5 MB at four bytes a pixel, and more as the
// zoom grows.
constexpr size_t kCachedPages = 4;

QToolButton *toolButton(QWidget *parent, const char *name, const QString &text, const QString &accessible)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setToolTip(accessible);
    button->setAccessibleName(accessible);
    button->setAutoRaise(true);
    return button;
}

struct ZoomChoice {
    const char *text;
    double zoom; // 0: fit
    int fit;
};
// The combo box is filled in this order and its index is used directly in this array. "100%" must
// stay at index 2, which the constructor selects to match the initial zoom_ of 1.0.
const ZoomChoice kZoomChoices[] = {{"50%", 0.5, 0},   {"75%", 0.75, 0},  {"100%", 1.0, 0},
                                   {"125%", 1.25, 0}, {"150%", 1.5, 0},  {"200%", 2.0, 0},
                                   {"Largura da página", 0, 1}, {"Página inteira", 0, 2}};

} // namespace

TReportPreview::TReportPreview(const TReportPages &pages, std::function<void()> print, QWidget *parent,
                               TReportFeed feed)
    : QDialog(parent), pages_(pages), print_(std::move(print)), feed_(std::move(feed))
{
    setObjectName(QStringLiteral("frmVisualizarRelatorio"));
    setWindowTitle(QStringLiteral("Visualizar relatório - %1").arg(pages.Definition().title));
    setAccessibleName(windowTitle());
    setSizeGripEnabled(true);

    auto *bar = new QHBoxLayout;
    btnPrimeira = toolButton(this, "btnPrimeira", QStringLiteral("|<"), QStringLiteral("Primeira página"));
    btnAnterior = toolButton(this, "btnAnterior", QStringLiteral("<"), QStringLiteral("Página anterior"));
    spnPagina = new QSpinBox(this);
    spnPagina->setObjectName(QStringLiteral("spnPagina"));
    spnPagina->setAccessibleName(QStringLiteral("Página mostrada"));
    lblPaginas = new QLabel(this);
    lblPaginas->setObjectName(QStringLiteral("lblPaginas"));
    btnProxima = toolButton(this, "btnProxima", QStringLiteral(">"), QStringLiteral("Próxima página"));
    btnUltima = toolButton(this, "btnUltima", QStringLiteral(">|"), QStringLiteral("Última página"));
    cbxZoom = new QComboBox(this);
    cbxZoom->setObjectName(QStringLiteral("cbxZoom"));
    cbxZoom->setAccessibleName(QStringLiteral("Zoom"));
    for (const ZoomChoice &choice : kZoomChoices)
        cbxZoom->addItem(QString::fromUtf8(choice.text));
    btnImprimir = toolButton(this, "btnImprimir", QStringLiteral("Imprimir..."), QStringLiteral("Imprimir relatório"));
    btnFechar = toolButton(this, "btnFechar", QStringLiteral("Fechar"), QStringLiteral("Fechar visualização"));
    for (QWidget *w : std::initializer_list<QWidget *>{btnPrimeira, btnAnterior, spnPagina, lblPaginas, btnProxima,
                                                       btnUltima, cbxZoom, btnImprimir})
        bar->addWidget(w);
    bar->addStretch();
    bar->addWidget(btnFechar);

    scrPagina = new QScrollArea(this);
    scrPagina->setObjectName(QStringLiteral("scrPagina"));
    scrPagina->setAccessibleName(QStringLiteral("Página do relatório"));
    scrPagina->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scrPagina->setBackgroundRole(QPalette::Dark);
    // Created without a parent because setWidget() makes the scroll area its owner.
    lblPagina = new QLabel;
    lblPagina->setObjectName(QStringLiteral("lblPagina"));
    scrPagina->setWidget(lblPagina);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(scrPagina, 1);

    // The handlers may ask for a page outside the range, since setCurrentPage() brings it back
    // into range.
    connect(btnPrimeira, &QToolButton::clicked, this, [this] { setCurrentPage(0); });
    connect(btnAnterior, &QToolButton::clicked, this, [this] { setCurrentPage(page_ - 1); });
    connect(btnProxima, &QToolButton::clicked, this, [this] { setCurrentPage(page_ + 1); });
    connect(btnUltima, &QToolButton::clicked, this, [this] {
        // The last page is known only when all rows are in. If reading fails, the page stays as it
        // is.
        if (ReadAll())
            setCurrentPage(pages_.PageCount() - 1);
    });
    connect(spnPagina, &QSpinBox::valueChanged, this, [this](int value) { setCurrentPage(value - 1); });
    // activated comes only from the user, so setCurrentIndex() below does not trigger it, and
    // choosing the same fit entry again fits the page again.
    connect(cbxZoom, &QComboBox::activated, this, [this](int index) { zoomChosen(index); });
    connect(btnImprimir, &QToolButton::clicked, this, [this] {
        // Failures stop here, inside the preview: it stays open.
        try {
            if (ReadAll() && print_)
                print_();
        } catch (const EAbort &) {
        } catch (const std::exception &e) {
            Interaction().message(TMsgDlgType::mtError, QString::fromUtf8(e.what()));
        }
    });
    connect(btnFechar, &QToolButton::clicked, this, &QDialog::accept);

    const QSizeF paper = pages.PageLayout().fullRectPoints().size();
    resize(int(paper.width() * kScreenDpi / 72.0) + 60, 900);
    cbxZoom->setCurrentIndex(2);
    showPageCount();
    showPage();
    if (feed_ && !pages_.Complete()) {
        reader_ = new QTimer(this);
        // An interval of 0 fires whenever the event loop has nothing else waiting, so clicks and
        // repaints get their turn between parts. Without a feed, or with complete pages, reader_
        // stays null.
        reader_->setInterval(0);
        connect(reader_, &QTimer::timeout, this, &TReportPreview::readPart);
        reader_->start();
    }
}

bool TReportPreview::Reading() const
{
    return reader_ && reader_->isActive();
}

void TReportPreview::readPart()
{
    // Parts of ~30 ms keep the preview responsive while the rows come in.
    QElapsedTimer slice;
    slice.start();
    try {
        bool more = true;
        // The clock is checked only between calls, so one slow feed call can run past 30 ms.
        while (more && slice.elapsed() < 30)
            more = feed_();
        if (more)
            showPageCount();
        else
            readFinished();
    } catch (const EAbort &) {
        reader_->stop();
        reject();
    } catch (const std::exception &e) {
        // The timer is stopped before the message: the message's own event loop would otherwise
        // let it fire and call the failed feed again.
        reader_->stop();
        Interaction().message(TMsgDlgType::mtError, QString::fromUtf8(e.what()));
        reject();
    }
}

bool TReportPreview::ReadAll()
{
    // Covers pages that were complete from the start, reading that has ended, and reading that
    // failed; in the last case the pages are incomplete and the answer is false.
    if (!Reading())
        return pages_.Complete();
    reader_->stop();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        while (feed_()) {
        }
    } catch (const EAbort &) {
        QApplication::restoreOverrideCursor();
        reject();
        return false;
    } catch (const std::exception &e) {
        // Override cursors are stacked, so each way out restores exactly once, and here before the
        // message, so that it does not appear under a wait cursor.
        QApplication::restoreOverrideCursor();
        Interaction().message(TMsgDlgType::mtError, QString::fromUtf8(e.what()));
        reject();
        return false;
    }
    QApplication::restoreOverrideCursor();
    readFinished();
    return true;
}

void TReportPreview::readFinished()
{
    if (reader_)
        reader_->stop();
    // The page header now carries the page count: the pages drawn so far are drawn again.
    cache_.clear();
    showPageCount();
    showPage();
}

void TReportPreview::showPageCount()
{
    const int ready = qMax(1, pages_.ReadyPageCount());
    {
        // A value changed by setRange() or setValue() would otherwise emit valueChanged and call
        // setCurrentPage() from inside this update.
        const QSignalBlocker block(spnPagina);
        spnPagina->setRange(1, ready);
        spnPagina->setValue(page_ + 1);
    }
    if (pages_.Complete()) {
        lblPaginas->setText(QStringLiteral("de %1").arg(pages_.PageCount()));
        lblPaginas->setAccessibleName(QStringLiteral("Total de páginas: %1").arg(pages_.PageCount()));
    } else {
        lblPaginas->setText(QStringLiteral("de … (lendo: %1 linhas)").arg(QLocale().toString(pages_.RowCount())));
        lblPaginas->setAccessibleName(
            QStringLiteral("Total de páginas: em leitura, %1 linhas lidas").arg(QLocale().toString(pages_.RowCount())));
    }
    btnProxima->setEnabled(page_ + 1 < ready);
    // Stays enabled while rows are missing, even on the last ready page, because a click reads the
    // rest first.
    btnUltima->setEnabled(page_ + 1 < pages_.PageCount() || !pages_.Complete());
}

// Returns the image for the page at the current zoom_. A hit is moved to the front of the list, so
// the entry dropped when the list is full is the one unused for longest. Returning a QImage is
// cheap, as copies share their pixels.
QImage TReportPreview::pageImage(int page)
{
    const auto key = std::make_pair(page, zoom_);
    for (auto it = cache_.begin(); it != cache_.end(); ++it)
        if (it->first == key) {
            cache_.splice(cache_.begin(), cache_, it);
            return cache_.front().second;
        }
    const double dpi = kScreenDpi * zoom_;
    const QSizeF paper = pages_.PageLayout().fullRectPoints().size();
    QImage image(qMax(1, int(paper.width() * dpi / 72.0)), qMax(1, int(paper.height() * dpi / 72.0)),
                 QImage::Format_RGB32);
    // Gives the painter the same resolution as the pixel size, so text set in points grows with
    // the zoom: 96 dpi is 3779 dots per metre, and zoom 2 doubles the dpi.
    image.setDotsPerMeterX(int(dpi / 0.0254));
    image.setDotsPerMeterY(int(dpi / 0.0254));
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is shared with the cache.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        pages_.PaintPage(painter, page);
    }
    ++rendered_;
    cache_.emplace_front(key, image);
    if (cache_.size() > kCachedPages)
        cache_.pop_back();
    return image;
}

void TReportPreview::showPage()
{
    lblPagina->setPixmap(QPixmap::fromImage(pageImage(page_)));
    // The scroll area does not resize its widget here, so the label has to take the new image's
    // size itself.
    lblPagina->adjustSize();
    lblPagina->setAccessibleName(pages_.Complete()
                                     ? QStringLiteral("Página %1 de %2").arg(page_ + 1).arg(pages_.PageCount())
                                     : QStringLiteral("Página %1").arg(page_ + 1));
    btnPrimeira->setEnabled(page_ > 0);
    btnAnterior->setEnabled(page_ > 0);
    showPageCount();
}

void TReportPreview::setCurrentPage(int page)
{
    // While rows are coming, only the pages already complete can be shown.
    page = qBound(0, page, qMax(0, pages_.ReadyPageCount() - 1));
    if (page == page_)
        return;
    page_ = page;
    showPage();
    scrPagina->verticalScrollBar()->setValue(0);
}

void TReportPreview::setZoom(double zoom)
{
    // The factor stays between 0.1 and 5. An unchanged one returns early, so pressing plus at 5.0
    // draws nothing.
    zoom = qBound(0.1, zoom, 5.0);
    if (qFuzzyCompare(zoom, zoom_))
        return;
    zoom_ = zoom;
    showPage();
}

// The zoom at which the paper fills the viewport, less 4 pixels each way. With 600 pixels of
// width, A4 gives 596 / 793.3, about 0.75. For the whole page the smaller of the two ratios wins,
// so both sides fit.
double TReportPreview::fitZoom(bool wholePage) const
{
    const QSizeF paper = pages_.PageLayout().fullRectPoints().size() * (kScreenDpi / 72.0);
    const QSize room = scrPagina->viewport()->size() - QSize(4, 4);
    const double byWidth = room.width() / paper.width();
    return wholePage ? qMin(byWidth, room.height() / paper.height()) : byWidth;
}

void TReportPreview::zoomChosen(int index)
{
    if (index < 0 || index >= int(std::size(kZoomChoices)))
        return;
    // The mode is kept so that resizeEvent() can fit again; a fixed percentage sets it to 0 and
    // ends that.
    fitMode_ = kZoomChoices[index].fit;
    setZoom(fitMode_ ? fitZoom(fitMode_ == 2) : kZoomChoices[index].zoom);
}

void TReportPreview::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (fitMode_)
        setZoom(fitZoom(fitMode_ == 2));
}

// Keys that return are used up here; the others go to QDialog, which closes on Escape. Home and
// End act only with Ctrl.
void TReportPreview::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_PageDown: setCurrentPage(page_ + 1); return;
    case Qt::Key_PageUp: setCurrentPage(page_ - 1); return;
    case Qt::Key_Home:
        if (event->modifiers() & Qt::ControlModifier) {
            setCurrentPage(0);
            return;
        }
        break;
    case Qt::Key_End:
        if (event->modifiers() & Qt::ControlModifier) {
            // Goes through the button, so it reads the remaining rows as a click does and has no
            // effect while the button is disabled.
            btnUltima->click();
            return;
        }
        break;
    case Qt::Key_Plus: setZoom(zoom_ * 1.25); return;
    case Qt::Key_Minus: setZoom(zoom_ / 1.25); return;
    default: break;
    }
    QDialog::keyPressEvent(event);
}
