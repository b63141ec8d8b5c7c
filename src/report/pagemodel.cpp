/*
 * Replaces "{Name}" fields in text and keeps the prepared pages. A refill goes through clear(),
 * addPage() for each page and finish(); adding a page sends no signal, so views learn of the pages
 * at the end. Lines stay unreplaced in the store, and drawnText() works out the shown text on each
 * call.
 */
#include "pagemodel.h"

namespace papyrant::report {

namespace {

// Compares key by key because a QMap lookup is case-sensitive. The pointer leads into the map and
// holds only while the map is unchanged.
const QString* findField(const Fields& fields, QStringView name) {
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        if (name.compare(it.key(), Qt::CaseInsensitive) == 0)
            return &it.value();
    }
    return nullptr;
}

} // namespace

QString replaceFields(const QString& text, const Fields& first, const Fields& second) {
    QString result;
    result.reserve(text.size());
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(u'{', pos);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(u'}', open + 1);
        if (close < 0)
            break;
        const QStringView name = QStringView(text).mid(open + 1, close - open - 1);
        const QString* value = findField(first, name);
        if (!value)
            value = findField(second, name);
        if (value) {
            result += QStringView(text).mid(pos, open - pos);
            result += *value;
            pos = close + 1;
        } else {
            // Not a field: the "{" stays, and a later "{" before the "}" gets its own look.
            result += QStringView(text).mid(pos, open + 1 - pos);
            // With Page = 3, "{a{Page}" first yields the unknown name "a{Page"; scanning again
            // from index 1 finds "Page" and gives "{a3".
            pos = open + 1;
        }
    }
    result += QStringView(text).mid(pos);
    return result;
}

void PageStore::clear() {
    m_pages.clear();
    m_fields.clear();
    m_cutAfter = -1;
    m_documentName.clear();
    emit changed();
}

void PageStore::addPage(const Page& page) {
    m_pages.append(page);
}

void PageStore::finish() {
    emit changed();
}

QString PageStore::drawnText(int pageIndex, int lineIndex) const {
    const Page& p = m_pages.at(pageIndex);
    return replaceFields(p.lines.at(lineIndex).text, p.fields, m_fields);
}

} // namespace papyrant::report
