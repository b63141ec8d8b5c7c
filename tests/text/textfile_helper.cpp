// Reads or writes one file through the text module and prints "ok" or the error's message.
//   textfile_helper [--fsize BYTES] [--ignore-sigxfsz] write PATH COUNT   writes COUNT bytes
//   textfile_helper read PATH                                            reads the file
#include "text/textfile.h"
#include "text/textfileerror.h"

#include <QByteArray>
#include <QString>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/resource.h>

int main(int argc, char** argv) {
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        if (std::strcmp(argv[i], "--fsize") == 0 && i + 1 < argc) {
            const rlimit limit{rlim_t(std::atoll(argv[++i])), rlim_t(std::atoll(argv[i]))};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 3;
        } else if (std::strcmp(argv[i], "--ignore-sigxfsz") == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
        } else {
            return 2;
        }
    }
    if (argc - i < 2)
        return 2;
    const QString command = QString::fromLocal8Bit(argv[i]);
    const QString path = QString::fromLocal8Bit(argv[i + 1]);
    try {
        if (command == QLatin1String("write") && argc - i == 3) {
            const qsizetype count = std::atoll(argv[i + 2]);
            QByteArray bytes = QByteArray("new\n").repeated(count / 4 + 1);
            bytes.truncate(count);
            papyrant::writeFileBytes(path, bytes);
            std::printf("ok\n");
        } else if (command == QLatin1String("read")) {
            std::printf("ok %lld\n", static_cast<long long>(papyrant::readFileBytes(path).size()));
        } else {
            return 2;
        }
    } catch (const papyrant::TextFileError& e) {
        std::printf("%s\n", e.what());
    }
    return 0;
}
