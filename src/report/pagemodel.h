#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QSize>
#include <QString>

namespace papyrant::report {

// Page geometry in design units of 1/96 inch.
inline constexpr int DesignUnitsPerInch = 96;
inline constexpr int A4WidthUnits = 794;   // 210 mm
inline constexpr int A4HeightUnits = 1123; // 297 mm

// A named value that is put in place of "{Name}" whenever a page is shown, printed or copied.
using Fields = QMap<QString, QString>;

// One text line drawn on a page: its left edge, its top and its text before field replacement.
struct PageLine {
    int x = 0;
    int top = 0;
    QString text;
    bool operator==(const PageLine&) const = default;
};

// The font a page is drawn in. Ascent places the baseline below a line's top.
struct PageFont {
    QString family = QStringLiteral("Arial");
    int pixelSize = 13;
    int ascent = 0;
    int descent = 0;
    bool operator==(const PageFont&) const = default;
};

struct Page {
    QSize size{A4WidthUnits, A4HeightUnits};
    PageFont font;
    QList<PageLine> lines;
    Fields fields;
    bool operator==(const Page&) const = default;
};

// Replaces every "{Name}" whose name (any case) is a field of `first`, else of `second`, by its
// value. Scanning goes on after an inserted value; an unknown name or an unclosed "{" stays.
QString replaceFields(const QString& text, const Fields& first, const Fields& second = {});

// The one store of prepared pages. Every preview shows it; `changed` tells them to refresh.
class PageStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void clear();
    void addPage(const Page& page);
    void setFields(const Fields& fields) { m_fields = fields; }
    // Text that did not fit: its page holds the first `printedLines` lines of it. The pages
    // stay as laid out; only the preview says so.
    void setCut(int printedLines) { m_cutAfter = printedLines; }
    bool isCut() const { return m_cutAfter >= 0; }
    int linesBeforeCut() const { return m_cutAfter; }
    // The printed document's file name, for the print job and the name of a printed PDF.
    void setDocumentName(const QString& name) { m_documentName = name; }
    const QString& documentName() const { return m_documentName; }
    // Marks the end of a refill: the previews drop their marks and repaint.
    void finish();

    int pageCount() const { return int(m_pages.size()); }
    const Page& page(int index) const { return m_pages.at(index); }
    const QList<Page>& pages() const { return m_pages; }
    const Fields& fields() const { return m_fields; }

    // The line as it is drawn: fields of its page first, then those of the store.
    QString drawnText(int pageIndex, int lineIndex) const;

signals:
    void changed();

private:
    QList<Page> m_pages;
    Fields m_fields;
    int m_cutAfter = -1;
    QString m_documentName;
};

} // namespace papyrant::report
