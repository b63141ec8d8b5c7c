/*
 * Converts prepared pages and their fields to indented JSON and back. write() and read() share the
 * key names, so a key changed in one must be changed in the other. The root holds a format name, a
 * version and the unit scale, which read() checks before it takes anything else. Field maps go
 * through one pair of helpers, both for the store and for each page.
 */
#include "pagefile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace papyrant::report::PageFile {

namespace {

QJsonObject fieldsToJson(const Fields& fields) {
    QJsonObject object;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// A value that is not a string is kept under its name as an empty string.
Fields fieldsFromJson(const QJsonObject& object) {
    Fields fields;
    for (auto it = object.begin(); it != object.end(); ++it)
        fields.insert(it.key(), it.value().toString());
    return fields;
}

} // namespace

QByteArray write(const QList<Page>& pages, const Fields& storeFields) {
    QJsonArray pageArray;
    for (const Page& page : pages) {
        QJsonArray lines;
        // The raw text is stored, with "{Name}" still in it, which is why the fields of page and
        // store have to be saved too.
        for (const PageLine& line : page.lines)
            lines.append(QJsonObject{{"x", line.x}, {"top", line.top}, {"text", line.text}});
        const QJsonObject font{{"family", page.font.family},
                               {"pixelSize", page.font.pixelSize},
                               {"ascent", page.font.ascent},
                               {"descent", page.font.descent}};
        pageArray.append(QJsonObject{{"width", page.size.width()},
                                     {"height", page.size.height()},
                                     {"font", font},
                                     {"fields", fieldsToJson(page.fields)},
                                     {"lines", lines}});
    }
    const QJsonObject root{{"format", Format},
                           {"version", Version},
                           {"unitsPerInch", DesignUnitsPerInch},
                           {"fields", fieldsToJson(storeFields)},
                           {"pages", pageArray}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Strict about the root and lenient below it: broken JSON or a wrong header gives nullopt, while
// missing or mistyped entries further down turn into empty or zero values.
std::optional<Contents> read(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    // A missing number reads as 0, which matches neither the version 1 nor the 96 units per inch,
    // so a file without them is refused.
    if (root.value("format").toString() != QLatin1String(Format) ||
        root.value("version").toInt() != Version ||
        root.value("unitsPerInch").toInt() != DesignUnitsPerInch)
        return std::nullopt;
    Contents contents;
    contents.storeFields = fieldsFromJson(root.value("fields").toObject());
    // If "pages" is missing or not an array, the loop does not run and the result is valid with no
    // pages.
    for (const QJsonValue& pageValue : root.value("pages").toArray()) {
        const QJsonObject object = pageValue.toObject();
        Page page;
        // Absent numbers become 0 here and overwrite the defaults of Page, so a page without
        // "width" is 0 wide and not 794.
        page.size = QSize(object.value("width").toInt(), object.value("height").toInt());
        const QJsonObject font = object.value("font").toObject();
        page.font.family = font.value("family").toString();
        page.font.pixelSize = font.value("pixelSize").toInt();
        page.font.ascent = font.value("ascent").toInt();
        page.font.descent = font.value("descent").toInt();
        page.fields = fieldsFromJson(object.value("fields").toObject());
        for (const QJsonValue& lineValue : object.value("lines").toArray()) {
            const QJsonObject line = lineValue.toObject();
            page.lines.append(PageLine{line.value("x").toInt(), line.value("top").toInt(),
                                       line.value("text").toString()});
        }
        contents.pages.append(page);
    }
    return contents;
}

} // namespace papyrant::report::PageFile
