#pragma once
// Print preview of a laid-out report: one page at a time, drawn only when it is shown (a long
// report opens on its first page at once), with page navigation, the page count, zoom and
// printing from the preview.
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
class TReportPages;

class TReportPreview : public QDialog {
    Q_OBJECT
public:
    // print runs the designer's print action (dialog, then printing) over the same pages.
    TReportPreview(const TReportPages &pages, std::function<void()> print, QWidget *parent = nullptr);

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
    void zoomChosen(int index);
    double fitZoom(bool wholePage) const;

    const TReportPages &pages_;
    std::function<void()> print_;
    int page_ = 0;
    double zoom_ = 1.0;
    int fitMode_ = 0; // 0 none, 1 page width, 2 whole page
    int rendered_ = 0;
    std::list<std::pair<std::pair<int, double>, QImage>> cache_; // (page, zoom) -> image, newest first
};
