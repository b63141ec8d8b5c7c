// Reads or writes one file through the text module and prints "ok" or the error's message.
//   textfile_helper [--fsize BYTES] [--ignore-sigxfsz] write PATH COUNT   writes COUNT bytes
//   textfile_helper [--memory BYTES] read PATH [LIMIT]   reads the file, at most LIMIT bytes
//   textfile_helper decode PATH        reads the file as Open does and prints its encoding
//   textfile_helper locale             prints whether the locale's code set is UTF-8
#include "text/textcodec.h"
#include "text/textfile.h"
#include "text/textfileerror.h"

#include <QByteArray>
#include <QString>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
#include <sys/resource.h>
#endif

int main(int argc, char** argv) {
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
#ifdef _WIN32
        // Windows has no per-process file-size or address-space limit to set.
        return 3;
#else
        if (std::strcmp(argv[i], "--fsize") == 0 && i + 1 < argc) {
            const rlimit limit{rlim_t(std::atoll(argv[++i])), rlim_t(std::atoll(argv[i]))};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 3;
        } else if (std::strcmp(argv[i], "--memory") == 0 && i + 1 < argc) {
            // A read without end fails here instead of taking the machine's memory.
            const rlimit limit{rlim_t(std::atoll(argv[++i])), rlim_t(std::atoll(argv[i]))};
#ifndef __SANITIZE_ADDRESS__ // its shadow memory alone is larger than any cap
            if (::setrlimit(RLIMIT_AS, &limit) != 0)
                return 3;
#else
            (void)limit;
#endif
        } else if (std::strcmp(argv[i], "--ignore-sigxfsz") == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
        } else {
            return 2;
        }
#endif
    }
    if (argc - i == 1 && std::strcmp(argv[i], "locale") == 0) {
        std::printf("%s\n", papyrant::localeIsUtf8() ? "UTF-8" : "other");
        return 0;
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
        } else if (command == QLatin1String("read") && argc - i <= 3) {
            const qint64 limit = argc - i == 3 ? std::atoll(argv[i + 2]) : -1;
            const QByteArray bytes = papyrant::readFileBytes(path, limit);
            std::printf("ok %lld\n", static_cast<long long>(bytes.size()));
        } else if (command == QLatin1String("decode")) {
            const papyrant::DecodedFile file = papyrant::decodeFile(papyrant::readFileBytes(path));
            std::printf("%s, %s\n", papyrant::encodingName(file.encoding),
                        papyrant::codePageName(file.codePage));
        } else {
            return 2;
        }
    } catch (const papyrant::TextFileError& e) {
        std::printf("%s\n", e.what());
    }
    return 0;
}
