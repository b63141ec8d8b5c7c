#pragma once

#include <QString>

namespace papyrant {

// Facts about the computer and the user, as the Info dialog shows them. No widgets here.
// Every value ends at its first NUL; a fact that cannot be had is the empty text, except the
// processor's name, which is then "Unknown".
class SystemInformation {
public:
    virtual ~SystemInformation() = default;

    virtual QString localComputerName() const = 0;
    virtual QString registeredCompany() const = 0;
    virtual QString localUserName() const = 0;
    virtual QString processorName() const = 0;
    virtual QString productName() const = 0;
};

// The facts of the machine the program runs on, asked afresh on each call.
class HostSystemInformation : public SystemInformation {
public:
    QString localComputerName() const override;
    QString registeredCompany() const override;
    QString localUserName() const override;
    QString processorName() const override;
    QString productName() const override;
};

namespace sysinfo {

inline const QString UnknownProcessor = QStringLiteral("Unknown");

// The text up to its first NUL.
QString cutAtNul(const QString& text);

// The "model name" of the first processor in the text of /proc/cpuinfo; empty when none.
QString modelNameFromCpuInfo(const QByteArray& cpuinfo);

// PRETTY_NAME (else NAME) from the text of an os-release file, its quoting undone.
QString prettyNameFromOsRelease(const QByteArray& osRelease);

} // namespace sysinfo

} // namespace papyrant
