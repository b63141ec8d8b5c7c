#include "stylemanager.h"

namespace papyrant {

StyleManager& StyleManager::instance() {
    static StyleManager manager;
    return manager;
}

QStringList StyleManager::styleNames() {
    return {QStringLiteral("Windows"), QStringLiteral("Amethyst Kamri"), QStringLiteral("Aqua Light Slate"),
            QStringLiteral("Cyan Night"), QStringLiteral("Lavender Classico"), QStringLiteral("Luna"),
            QStringLiteral("Obsidian"), QStringLiteral("Sapphire Kamri"), QStringLiteral("Silver"),
            QStringLiteral("Slate Classico"), QStringLiteral("Smokey Quartz Kamri"),
            QStringLiteral("Windows10"), QStringLiteral("Windows10 Dark")};
}

bool StyleManager::TrySetStyle(const QString& name, bool) {
    return name.compare(m_active, Qt::CaseInsensitive) == 0;
}

} // namespace papyrant
