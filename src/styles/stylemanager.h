#pragma once

#include <QString>
#include <QStringList>

namespace papyrant {

// The program's colour styles: the native look "Windows" and the styles among the resources.
class StyleManager {
public:
    static StyleManager& instance();

    QStringList styleNames();
    QString activeStyleName() const { return m_active; }
    bool TrySetStyle(const QString& name, bool showError);

private:
    QString m_active = QStringLiteral("Windows");
};

} // namespace papyrant
