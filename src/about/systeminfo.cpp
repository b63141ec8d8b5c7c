/*
 * Collects the computer, company, user, processor and system names, drawing on the registry, the
 * CPUID instruction, system calls or small text files depending on the platform. The parsers in
 * sysinfo work on bytes handed to them, so the file reading stays in a separate helper. Empty text
 * means "not found" between these functions: the processor and system lookups go on to their next
 * source when one yields nothing. No results are kept between calls, so the methods can be called
 * in any order.
 */
#include "systeminfo.h"

#include <QFile>
#include <QSysInfo>

#if defined(__x86_64__) || defined(__i386__)
#if defined(__GNUC__) || defined(__clang__)
#include <cpuid.h>
#define PAPYRANT_HAVE_CPUID 1
#endif
#endif

#ifdef Q_OS_WIN
#include "platform/win/registry.h"
#include "platform/win/systemnames.h"
#else
#include <pwd.h>
#include <unistd.h>
#endif

#include <array>
#include <cstring>

namespace papyrant {

namespace sysinfo {

QString cutAtNul(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

QString modelNameFromCpuInfo(const QByteArray& cpuinfo) {
    for (const QByteArray& line : cpuinfo.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // Keys are padded before the colon, so the trim is needed for the match. "model name\t:
        // ABC 1:2" gives "ABC 1:2", since the split is at the first colon.
        if (colon < 0 || line.left(colon).trimmed() != "model name")
            continue;
        return cutAtNul(QString::fromUtf8(line.mid(colon + 1)).trimmed());
    }
    return {};
}

namespace {

// Undoes the shell-like quoting that os-release allows: "..." or '...' with backslash escapes.
QString unquote(QByteArray value) {
    value = value.trimmed();
    // The size test keeps a lone quote character from counting as both the opening and the closing
    // quote.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        const char quote = value.front();
        value = value.mid(1, value.size() - 2);
        if (quote == '"') {
            QByteArray plain;
            for (qsizetype i = 0; i < value.size(); ++i) {
                // The backslash is dropped and the character after it taken literally, so a\"b
                // becomes a"b. A backslash at the very end has nothing to escape and is kept.
                // Single-quoted text skips this loop and keeps its backslashes.
                if (value[i] == '\\' && i + 1 < value.size())
                    ++i;
                plain += value[i];
            }
            value = plain;
        }
    }
    return QString::fromUtf8(value);
}

} // namespace

QString prettyNameFromOsRelease(const QByteArray& osRelease) {
    QString pretty, name;
    for (const QByteArray& line : osRelease.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = line.left(eq).trimmed();
        // The key must match exactly, so a line starting "#NAME=" is ignored. When a key occurs
        // twice, the later line wins.
        if (key == "PRETTY_NAME")
            pretty = unquote(line.mid(eq + 1));
        else if (key == "NAME")
            name = unquote(line.mid(eq + 1));
    }
    return cutAtNul(pretty.isEmpty() ? name : pretty).trimmed();
}

} // namespace sysinfo

namespace {

using sysinfo::cutAtNul;

#ifndef Q_OS_WIN
QByteArray readSmallFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Reads at most 1 MiB. A file that cannot be opened gives empty bytes, from which the parsers
    // return an empty name.
    return file.read(1 << 20);
}
#endif

#ifdef Q_OS_WIN
// A text value under HKEY_LOCAL_MACHINE, from the 64-bit view also in a 32-bit program.
QString machineRegistryText(std::u16string_view key, std::u16string_view value) {
    return cutAtNul(
        QString::fromStdU16String(win::registryText(win::RegistryRoot::LocalMachine, key, value)));
}
#endif

#ifdef PAPYRANT_HAVE_CPUID
// The name the processor reports for itself, or a name by maker, family and model for an older
// one of a known maker; empty when neither is known.
QString cpuidProcessorName() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    // The first query returns the highest extended leaf in a; the brand text needs leaves
    // 0x80000002 to 0x80000004.
    if (__get_cpuid(0x80000000u, &a, &b, &c, &d) && a >= 0x80000004u) {
        // Three leaves of 16 bytes make 48; the zeroed 49th byte ends the text even when the
        // processor fills all the others.
        std::array<char, 49> brand{};
        for (unsigned leaf = 0; leaf < 3; ++leaf) {
            unsigned regs[4] = {};
            __get_cpuid(0x80000002u + leaf, &regs[0], &regs[1], &regs[2], &regs[3]);
            std::memcpy(brand.data() + 16 * leaf, regs, sizeof(regs));
        }
        const QString name = QString::fromLatin1(brand.data()).trimmed();
        if (!name.isEmpty())
            return name;
    }
    if (!__get_cpuid(0, &a, &b, &c, &d))
        return {};
    char vendor[13] = {};
    // The vendor text lies in the registers in the order b, d, c; any other order would break the
    // comparisons below. The 13th byte stays zero as the terminator.
    std::memcpy(vendor, &b, 4);
    std::memcpy(vendor + 4, &d, 4);
    std::memcpy(vendor + 8, &c, 4);
    QString maker;
    if (std::strcmp(vendor, "GenuineIntel") == 0)
        maker = QStringLiteral("Intel");
    else if (std::strcmp(vendor, "AuthenticAMD") == 0)
        maker = QStringLiteral("AMD");
    else if (std::strcmp(vendor, "CentaurHauls") == 0)
        maker = QStringLiteral("VIA");
    else if (std::strcmp(vendor, "CyrixInstead") == 0)
        maker = QStringLiteral("Cyrix");
    if (maker.isEmpty() || !__get_cpuid(1, &a, &b, &c, &d))
        return {};
    // For a = 0x906EA the family is 6 and the low model digit 0xE; the extended digit 9 then makes
    // the model 0x9E, giving "Family 6 Model 158".
    unsigned family = (a >> 8) & 0xf;
    unsigned model = (a >> 4) & 0xf;
    if (family == 0xf)
        family += (a >> 20) & 0xff;
    // Tested after the family was extended, hence >= 0xf: an extended family such as 15 + 8 = 23
    // must take the upper model digit too.
    if (family == 0x6 || family >= 0xf)
        model |= ((a >> 16) & 0xf) << 4;
    return QStringLiteral("%1 Family %2 Model %3").arg(maker).arg(family).arg(model);
}
#endif

} // namespace

QString HostSystemInformation::localComputerName() const {
#ifdef Q_OS_WIN
    return cutAtNul(QString::fromStdU16String(win::computerName()));
#else
    return cutAtNul(QSysInfo::machineHostName());
#endif
}

QString HostSystemInformation::registeredCompany() const {
#ifdef Q_OS_WIN
    return machineRegistryText(u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                               u"RegisteredOrganization");
#else
    // Only Windows keeps a registered organisation.
    return {};
#endif
}

QString HostSystemInformation::localUserName() const {
#ifdef Q_OS_WIN
    return cutAtNul(QString::fromStdU16String(win::userName()));
#else
    // The user the program runs as, not the one who logged in: the effective user.
    const passwd* entry = getpwuid(geteuid());
    // getpwuid gives null when the user id has no account entry.
    if (!entry || !entry->pw_name)
        return {};
    return cutAtNul(QString::fromLocal8Bit(entry->pw_name));
#endif
}

QString HostSystemInformation::processorName() const {
    QString name;
#ifdef PAPYRANT_HAVE_CPUID
    name = cpuidProcessorName();
#endif
#ifndef Q_OS_WIN
    if (name.isEmpty())
        name = sysinfo::modelNameFromCpuInfo(readSmallFile(QStringLiteral("/proc/cpuinfo")));
#endif
    name = cutAtNul(name).trimmed();
    return name.isEmpty() ? sysinfo::UnknownProcessor : name;
}

QString HostSystemInformation::productName() const {
#ifdef Q_OS_WIN
    const QString name =
        machineRegistryText(u"Software\\Microsoft\\Windows NT\\CurrentVersion", u"ProductName");
    if (!name.isEmpty())
        return name;
#else
    // The file under /etc takes precedence; the second is read when the first is missing or names
    // nothing.
    for (const QString& path :
         {QStringLiteral("/etc/os-release"), QStringLiteral("/usr/lib/os-release")}) {
        const QString name = sysinfo::prettyNameFromOsRelease(readSmallFile(path));
        if (!name.isEmpty())
            return name;
    }
#endif
    return cutAtNul(QSysInfo::prettyProductName());
}

} // namespace papyrant
