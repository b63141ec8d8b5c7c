// Any bytes as Papyrant.ini, then the six entries written for one user: every other line stays
// as it was, and reading the file again gives the written values.
#include "settings/inifile.h"
#include "settings/windowsettings.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace papyrant;

namespace {

const QString User = QStringLiteral("tester");

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "violated: %s\n", what);
        std::abort();
    }
}

// The file's lines, split at LF; a CR before it stays part of the line, so that a line is
// compared with all its bytes.
QList<QByteArray> linesOf(const QByteArray& bytes) {
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A line the writer made: one of ours, ended in the file's own way.
bool isOurs(const QList<QByteArray>& ours, QByteArray line) {
    if (line.endsWith('\r'))
        line.chop(1);
    return ours.contains(line);
}

// The key of an entry line, as the profile functions read it.
QString keyOf(const QByteArray& line) {
    const QString text = QString::fromUtf8(line).trimmed();
    const qsizetype eq = text.indexOf(u'=');
    return eq < 0 || text.startsWith(u';') ? QString() : text.left(eq).trimmed();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Memory-backed where there is such a place: every write is synced.
    static QTemporaryDir dir(QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/papyrant-fuzz")
                                                       : QDir::tempPath() + "/papyrant-fuzz");
    const QString path = dir.filePath(QStringLiteral("Papyrant.ini"));
    const QByteArray before(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile file(path);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "fixture written");
        file.write(before);
    }

    WindowSettings written;
    written.left = -20;
    written.top = 0x7fffffff;
    written.height = 1;
    written.width = 1024;
    written.color = 12;
    IniFile ini(path);
    written.write(ini, User);

    const WindowSettings read = WindowSettings::read(ini, User);
    check(read.left == written.left && read.top == written.top && read.height == written.height &&
              read.width == written.width && read.color == written.color,
          "reading again gives the written values");

    // The new file is the old one with entry lines of ours put in or put in place of an entry
    // of the same key; a new section's header may come along.
    QFile file(path);
    check(file.open(QIODevice::ReadOnly), "file read back");
    const QList<QByteArray> old = linesOf(before);
    const QList<QByteArray> now = linesOf(file.readAll());
    const QList<QByteArray> ours{"Left  :=-20",  "Top   :=2147483647", "Height:=1",
                                 "Width :=1024", "Color :=12",         "-=-",
                                 "[tester]"};
    // A last line without a break gets the file's own break when a line is added behind it.
    const bool lastOpen = !before.isEmpty() && !before.endsWith('\n');
    const auto kept = [&](qsizetype i, qsizetype j) {
        return now[j] == old[i] ||
               (lastOpen && i == old.size() - 1 && now[j] == old[i] + QByteArray("\r"));
    };
    qsizetype i = 0, j = 0;
    while (j < now.size()) {
        if (i < old.size() && kept(i, j)) {
            ++i, ++j;
        } else if (isOurs(ours, now[j])) {
            if (i < old.size() && !keyOf(old[i]).isEmpty() &&
                keyOf(old[i]).compare(keyOf(now[j]), Qt::CaseInsensitive) == 0)
                ++i; // replaced in place
            ++j;
        } else {
            check(false, "every line that is not one of ours stays as it was");
        }
    }
    check(i == old.size(), "no line of the old file is lost");
    return 0;
}
