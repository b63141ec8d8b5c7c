/*
 * Parses a style file into a display name, a palette and a style sheet, and computes the contrast
 * between two colours. Entries are collected as colours for one group or for all until the style
 * sheet marker, after which the lines are taken as they are. Gaps are then filled in a fixed
 * order: missing group colours are copied, disabled colours are dimmed, and the remaining shades
 * are derived for each group from its own colours. The first error ends the parse with a reason
 * and no partial style.
 */
#include "stylefile.h"

#include <QColor>
#include <QMetaEnum>
#include <QStringDecoder>

#include <array>
#include <cmath>

namespace papyrant {

namespace {

constexpr qsizetype MaxFileSize = 256 * 1024;
constexpr int GroupCount = 3; // Active, Disabled, Inactive

constexpr std::array RequiredRoles = {
    QPalette::Window,      QPalette::WindowText, QPalette::Base,      QPalette::Text,
    QPalette::Button,      QPalette::ButtonText, QPalette::Highlight, QPalette::HighlightedText,
    QPalette::ToolTipBase, QPalette::ToolTipText};

// A share of 0 gives a and 1 gives b. Alpha is not carried over, so the result is opaque.
QColor mix(const QColor& a, const QColor& b, double share) {
    return QColor::fromRgbF(float(a.redF() * (1 - share) + b.redF() * share),
                            float(a.greenF() * (1 - share) + b.greenF() * share),
                            float(a.blueF() * (1 - share) + b.blueF() * share));
}

bool isDark(const QColor& c) {
    return c.lightnessF() < 0.5;
}

// Colours as read, per group and role; an invalid QColor where the file says nothing.
using Table = std::array<std::array<QColor, QPalette::NColorRoles>, GroupCount>;

// Fills what the file left out from the colours it gave, for one group.
void derive(std::array<QColor, QPalette::NColorRoles>& c) {
    auto fill = [&c](QPalette::ColorRole role, const QColor& value) {
        if (!c[role].isValid())
            c[role] = value;
    };
    const QColor button = c[QPalette::Button];
    const bool dark = isDark(button);
    fill(QPalette::Light, dark ? button.lighter(160) : button.lighter(150));
    // Reads Light back from the table, so a shade given by the file counts here too; Light must
    // therefore be filled first, as Dark must be before Mid. For a button of grey 64, which is
    // dark, Light becomes about 102 and Midlight about 83.
    fill(QPalette::Midlight, mix(button, c[QPalette::Light], 0.5));
    fill(QPalette::Dark, dark ? button.darker(160) : button.darker(200));
    fill(QPalette::Mid, mix(button, c[QPalette::Dark], 0.5));
    fill(QPalette::Shadow, dark ? QColor(0, 0, 0) : button.darker(300));
    fill(QPalette::AlternateBase, mix(c[QPalette::Base], c[QPalette::Window], 0.5));
    fill(QPalette::BrightText, dark ? QColor(0, 0, 0) : QColor(255, 255, 255));
    fill(QPalette::PlaceholderText, mix(c[QPalette::Text], c[QPalette::Base], 0.45));
    fill(QPalette::Link, c[QPalette::Highlight]);
    fill(QPalette::LinkVisited, mix(c[QPalette::Highlight], c[QPalette::Text], 0.4));
}

// The error pointer may be null, in which case the reason is dropped.
bool fail(QString* error, const QString& why) {
    if (error)
        *error = why;
    return false;
}

} // namespace

std::optional<StyleFile> parseStyleFile(const QByteArray& data, QString* error) {
    auto invalid = [error](const QString& why) -> std::optional<StyleFile> {
        fail(error, why);
        return std::nullopt;
    };
    if (data.size() > MaxFileSize)
        return invalid(QStringLiteral("file too large"));
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(data);
    if (decoder.hasError())
        return invalid(QStringLiteral("not UTF-8"));

    QStringList lines = text.split(u'\n');
    // Removing the carriage returns lets the exact header comparison work with either kind of line
    // break.
    for (QString& line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    if (lines.isEmpty() || lines.first() != QLatin1String(StyleFileHeader))
        return invalid(QStringLiteral("no style file header"));

    const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
    const QMetaEnum groups = QMetaEnum::fromType<QPalette::ColorGroup>();
    StyleFile style;
    Table table;                                      // given for one group
    std::array<QColor, QPalette::NColorRoles> common; // given for every group
    bool haveName = false;
    qsizetype i = 1;
    for (; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line == QLatin1String("[stylesheet]"))
            break;
        const qsizetype eq = line.indexOf(u'=');
        // Rejects an empty key as well as a missing "=".
        if (eq <= 0)
            return invalid(QStringLiteral("line %1: no entry").arg(i + 1));
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (!haveName) {
            if (key != QLatin1String("name") || value.isEmpty())
                return invalid(
                    QStringLiteral("line %1: the display name must come first").arg(i + 1));
            style.name = value;
            haveName = true;
            continue;
        }
        // "Role" for every group, or "Group.Role" for one.
        QString roleName = key;
        int group = -1;
        if (const qsizetype dot = key.indexOf(u'.'); dot >= 0) {
            bool ok = false;
            group = groups.keyToValue(key.left(dot).toLatin1().constData(), &ok);
            // The group becomes an index into the table, so enum names beyond the three real
            // groups, such as "All", have to be refused.
            if (!ok || group < 0 || group >= GroupCount)
                return invalid(QStringLiteral("line %1: unknown colour group").arg(i + 1));
            roleName = key.mid(dot + 1);
        }
        bool ok = false;
        const int role = roles.keyToValue(roleName.toLatin1().constData(), &ok);
        if (!ok || role < 0 || role >= QPalette::NColorRoles || role == QPalette::NoRole)
            return invalid(
                QStringLiteral("line %1: unknown palette role '%2'").arg(i + 1).arg(roleName));
        const QColor colour = QColor::fromString(value);
        // QColor also understands names such as "red"; the test for "#" admits only the numeric
        // forms.
        if (!value.startsWith(u'#') || !colour.isValid())
            return invalid(QStringLiteral("line %1: invalid colour '%2'").arg(i + 1).arg(value));
        (group >= 0 ? table[group] : common)[role] = colour;
    }
    if (!haveName)
        return invalid(QStringLiteral("no display name"));
    // A colour given only for Disabled or Inactive does not satisfy this, because the other groups
    // are completed from Active.
    for (QPalette::ColorRole role : RequiredRoles)
        if (!common[role].isValid() && !table[QPalette::Active][role].isValid())
            return invalid(
                QStringLiteral("colour '%1' missing").arg(QLatin1String(roles.valueToKey(role))));
    // The loop stops on the marker's index, so i equals the line count only when there is no style
    // sheet.
    if (i < lines.size())
        style.styleSheet = lines.mid(i + 1).join(u'\n').trimmed();

    // Active has to come first, since the other groups copy from its finished row. Roles the file
    // never mentions stay invalid here, so that derive can still recognise them.
    for (int g = 0; g < GroupCount; ++g)
        for (int r = 0; r < QPalette::NColorRoles; ++r)
            if (!table[g][r].isValid())
                table[g][r] = g == QPalette::Active ? common[r] : table[QPalette::Active][r];
    // Disabled entries read as such unless the file says otherwise: their text halfway
    // between text and background.
    auto& disabled = table[QPalette::Disabled];
    const auto& active = table[QPalette::Active];
    // Runs before derive, so that the disabled placeholder and link colours, where not given, are
    // mixed from the dimmed ones.
    auto dim = [&](QPalette::ColorRole role, QPalette::ColorRole back) {
        if (disabled[role] == active[role])
            disabled[role] = mix(active[role], active[back], 0.5);
    };
    dim(QPalette::WindowText, QPalette::Window);
    dim(QPalette::Text, QPalette::Base);
    dim(QPalette::ButtonText, QPalette::Button);
    dim(QPalette::Highlight, QPalette::Window);

    // Fusion etches disabled menu entries: it draws them a second time in the light shade on a
    // menu of the base colour. In that colour the second copy disappears, which dark styles need.
    const bool lightGiven =
        disabled[QPalette::Light].isValid() && disabled[QPalette::Light] != active[QPalette::Light];
    // Set ahead of derive, which keeps any valid colour; otherwise Light would be computed from
    // the button colour.
    if (!lightGiven)
        disabled[QPalette::Light] = disabled[QPalette::Base].lighter(108);

    for (int g = 0; g < GroupCount; ++g) {
        derive(table[g]);
        for (int r = 0; r < QPalette::NColorRoles; ++r)
            if (r != QPalette::NoRole)
                style.palette.setColor(QPalette::ColorGroup(g), QPalette::ColorRole(r),
                                       table[g][r]);
    }
    return style;
}

// The WCAG contrast ratio: sRGB channels are made linear, weighted into a luminance, and compared
// with 0.05 added to each side. Black and white give 1.05 / 0.05 = 21, equal colours give 1.
double contrastRatio(const QColor& a, const QColor& b) {
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    double la = luminance(a), lb = luminance(b);
    // Putting the lighter colour on top makes the order of the arguments irrelevant and keeps the
    // ratio from falling below 1.
    if (la < lb)
        std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

} // namespace papyrant
