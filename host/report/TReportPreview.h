#pragma once
// Print preview of a laid-out report: one page at a time, drawn only when it is shown (a long
// report opens on its first page at once), with page navigation, the page count, zoom and
// printing from the preview. Given a feed, the preview reads the rest of the rows in parts while
// it is shown: the pages read so far can be browsed, "de …" stands for the page count until it
// is known, and the last page and printing first read every row.
#include <QDialog>
#include <QImage>
#include <functional>
#include <list>
#include <utility>

class QComboBox;
class QLabel;
class QScrollArea;
class QSpinBox;
class QToolButton;
class QTimer;
class TReportPages;

// Reads the next part of a report's rows into its pages; false once every row is in.
using TReportFeed = std::function<bool()>;

class TReportPreview : public QDialog {
    Q_OBJECT
public:
    // print runs the designer's print action (dialog, then printing) over the same pages; feed
    // (when the pages are not complete) reads the remaining rows into them.
    TReportPreview(const TReportPages &pages, std::function<void()> print, QWidget *parent = nullptr,
                   TReportFeed feed = {});

    // Whether rows are still being read. ReadAll reads them all at once; false when that failed
    // (the message was shown and the preview closes).
    bool Reading() const;
    bool ReadAll();

    int CurrentPage() const { return page_; } // 0-based
    void setCurrentPage(int page);
    // Zoom as a factor of the paper's real size at 96 dpi.
    double Zoom() const { return zoom_; }
    void setZoom(double zoom);
    // Pages drawn so far (the preview draws only the pages it shows).
    int PagesRendered() const { return rendered_; }

    QToolButton *btnPrimeira = nullptr;
    QToolButton *btnAnterior = nullptr;
    QSpinBox *spnPagina = nullptr;
    QLabel *lblPaginas = nullptr;
    QToolButton *btnProxima = nullptr;
    QToolButton *btnUltima = nullptr;
    QComboBox *cbxZoom = nullptr;
    QToolButton *btnImprimir = nullptr;
    QToolButton *btnFechar = nullptr;
    QScrollArea *scrPagina = nullptr;
    QLabel *lblPagina = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QImage pageImage(int page);
    void showPage();
    void readPart();
    void readFinished();
    void showPageCount();
    void zoomChosen(int index);
    double fitZoom(bool wholePage) const;

    const TReportPages &pages_;
    std::function<void()> print_;
    TReportFeed feed_;
    QTimer *reader_ = nullptr;
    int page_ = 0;
    double zoom_ = 1.0;
    int fitMode_ = 0; // 0 none, 1 page width, 2 whole page
    int rendered_ = 0;
    std::list<std::pair<std::pair<int, double>, QImage>> cache_; // (page, zoom) -> image, newest first
};
