#include "stylemanager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QMetaObject>
#include <QPixmap>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolTip>

// Outside any namespace, as Qt's resource initialiser wants it; links the style files into
// every program that uses the manager.
static void initStyleResources() {
    Q_INIT_RESOURCE(styles);
}

namespace papyrant {

namespace {

const QString FusionName = QStringLiteral("Fusion");

// Fusion for the colour styles. Qt draws a disabled glyph in shades between the background and
// white; on a dark background that is as bright as the enabled glyph. There it is drawn grey and
// faint instead, as dim as disabled text.
class ColourStyle : public QProxyStyle {
public:
    static constexpr int DisabledGlyphOpacity = 40; // per cent

    ColourStyle() : QProxyStyle(QStyleFactory::create(FusionName)) {}

    QPixmap generatedIconPixmap(QIcon::Mode mode, const QPixmap& pixmap,
                                const QStyleOption* option) const override {
        if (mode != QIcon::Disabled || !option ||
            option->palette.color(QPalette::Disabled, QPalette::Window).lightnessF() >= 0.5)
            return QProxyStyle::generatedIconPixmap(mode, pixmap, option);
        QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int grey = qGray(line[x]);
                line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * DisabledGlyphOpacity / 100);
            }
        }
        QPixmap dimmed = QPixmap::fromImage(image);
        dimmed.setDevicePixelRatio(pixmap.devicePixelRatio());
        return dimmed;
    }
};

} // namespace

StyleManager& StyleManager::instance() {
    static StyleManager* manager = [] {
        initStyleResources();
        return new StyleManager;
    }();
    return *manager;
}

QStringList StyleManager::styleNames() {
    search();
    QStringList names{NativeName};
    for (const StyleFile& style : m_styles)
        names << style.name;
    return names;
}

void StyleManager::search() {
    if (m_searched)
        return;
    m_searched = true;
    QStringList failed;
    const QStringList entries = QDir(ResourceFolder).entryList(QDir::Files, QDir::Name);
    for (const QString& entry : entries) {
        QFile file(QDir(ResourceFolder).filePath(entry));
        std::optional<StyleFile> style;
        if (file.open(QIODevice::ReadOnly))
            style = parseStyleFile(file.readAll());
        if (!style || find(style->name)) {
            failed << entry;
            continue;
        }
        m_styles.push_back(std::move(*style));
    }
    if (failed.isEmpty())
        return;
    // The styles that loaded stay; whoever lists them learns of them once this error is shown.
    QMetaObject::invokeMethod(this, &StyleManager::styleNamesChanged, Qt::QueuedConnection);
    const QString message =
        failed.size() == 1
            ? QStringLiteral("Stil '%1' kann nicht geladen werden").arg(failed.first())
            : QStringLiteral("Stile %1 können nicht geladen werden")
                  .arg(failed.join(QStringLiteral(", ")));
    throw StyleLoadError(message.toStdString());
}

const StyleFile* StyleManager::find(const QString& name) const {
    for (const StyleFile& style : m_styles)
        if (style.name.compare(name, Qt::CaseInsensitive) == 0)
            return &style;
    return nullptr;
}

bool StyleManager::TrySetStyle(const QString& name, bool showError) {
    search();
    if (name.compare(m_active, Qt::CaseInsensitive) == 0)
        return true;
    const bool native = name.compare(NativeName, Qt::CaseInsensitive) == 0;
    const StyleFile* style = native ? nullptr : find(name);
    if (!native && !style) {
        if (showError) {
            QMessageBox box(QMessageBox::Critical, QStringLiteral("Fehler"),
                            QStringLiteral("Stil '%1' nicht gefunden").arg(name),
                            QMessageBox::NoButton, QApplication::activeWindow());
            box.setObjectName(QStringLiteral("StyleNotFound"));
            QPushButton* close =
                box.addButton(QStringLiteral("&Schließen"), QMessageBox::RejectRole);
            box.setDefaultButton(close);
            box.setEscapeButton(close);
            box.exec();
        }
        return false;
    }
    apply(style);
    m_active = native ? NativeName : style->name;
    emit activeStyleChanged(m_active);
    return true;
}

void StyleManager::captureNativeLook() {
    if (m_nativeCaptured)
        return;
    m_nativeCaptured = true;
    m_nativeStyle = QApplication::style()->name();
    m_nativePalette = QApplication::palette();
    m_nativeToolTipPalette = QToolTip::palette();
}

// Set on the application, the look reaches every window at once: the visible ones, the hidden
// ones and those made later (dialogs, message boxes, the preview).
void StyleManager::apply(const StyleFile* style) {
    captureNativeLook();
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    // The palette first: changed while a style sheet is still set, the windows take it; the
    // other way round some keep the old colours.
    QApplication::setPalette(style ? style->palette : m_nativePalette);
    QToolTip::setPalette(style ? style->palette : m_nativeToolTipPalette);
    if (!app->styleSheet().isEmpty())
        app->setStyleSheet(QString());
    const bool colourStyleSet = dynamic_cast<ColourStyle*>(QApplication::style()) != nullptr;
    if (style && !colourStyleSet)
        QApplication::setStyle(new ColourStyle);
    else if (!style && (colourStyleSet || QApplication::style()->name().compare(
                                              m_nativeStyle, Qt::CaseInsensitive) != 0))
        QApplication::setStyle(m_nativeStyle);
    if (style && !style->styleSheet.isEmpty())
        app->setStyleSheet(style->styleSheet);
}

void StyleManager::reset() {
    if (m_active != NativeName)
        apply(nullptr);
    m_active = NativeName;
    m_styles.clear();
    m_searched = false;
}

} // namespace papyrant
