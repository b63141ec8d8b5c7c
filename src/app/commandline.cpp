/*
 * Turns the raw arguments into a file name and a recovery flag, or into an exit code when the
 * program should end at once. Qt's own options are filtered out first, because the parser knows
 * just the three options added here and would refuse the others. Help, version and error texts are
 * printed directly to the standard streams, so no application object is needed for them.
 */
#include "commandline.h"

#include "starttexts.h"

#include <QCommandLineParser>
#include <QFile>

#include <cstdio>

namespace papyrant {

namespace {

// Qt's own options, handled by the application object; with or without a second dash.
const char* const qtOptionsWithValue[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "style",  "stylesheet",
    "display",     "geometry",           "name",          "title",  "visual"};
const char* const qtFlags[] = {"reverse", "nograb", "dograb", "sync", "widgetcount"};

// Both "-style=x" and "--style=x" give "style". An argument without a dash gives an empty name,
// which matches no table entry.
QString optionName(const QString& argument) {
    if (argument.startsWith(QLatin1String("--")))
        return argument.mid(2).section(u'=', 0, 0);
    if (argument.startsWith(u'-'))
        return argument.mid(1).section(u'=', 0, 0);
    return {};
}

// The arguments without Qt's own options, which the application object takes.
QStringList withoutQtOptions(const QStringList& arguments) {
    QStringList rest;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // From "--" on, arguments are copied untouched, including the "--" itself, so that the
        // parser still takes what follows as file names.
        if (argument == QLatin1String("--")) {
            rest += arguments.mid(i);
            break;
        }
        // The first entry is the program's own name and is kept whatever it looks like; the parser
        // expects it there.
        const QString name = i == 0 ? QString() : optionName(argument);
        bool qt = false;
        for (const char* option : qtOptionsWithValue) {
            if (name == QLatin1String(option)) {
                qt = true;
                // "-platform x" drops two arguments, "-platform=x" just one.
                if (!argument.contains(u'='))
                    ++i; // its value
            }
        }
        for (const char* flag : qtFlags)
            qt = qt || name == QLatin1String(flag);
        if (!qt)
            rest << argument;
    }
    return rest;
}

void print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

const QString CommandLine::RecoverOption = QStringLiteral("wiederherstellen");

QStringList CommandLine::arguments(int argc, char** argv) {
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list << QFile::decodeName(argv[i]);
    return list;
}

std::optional<int> CommandLine::parse(const QStringList& arguments, const QString& version) {
    // Qt's built-in help and version options have English texts: ours are German.
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption showVersion({QStringLiteral("v"), QStringLiteral("version")},
                                         QString());
    const QCommandLineOption recover(RecoverOption);
    parser.addOption(help);
    parser.addOption(showVersion);
    parser.addOption(recover);
    auto usageError = [](const QString& error) {
        print(stderr, (error.isEmpty() ? QString() : error + u'\n') + startTexts::Usage + u'\n');
        return 2;
    };
    if (!parser.parse(withoutQtOptions(arguments))) {
        const QStringList unknown = parser.unknownOptionNames();
        if (unknown.isEmpty()) {
            // The only other refusal: a value given to an option that takes none.
            for (const QString& argument : arguments.mid(1))
                if (argument.startsWith(u'-') && argument.contains(u'='))
                    return usageError(
                        startTexts::OptionWithValue.arg(argument.left(argument.indexOf(u'='))));
            return usageError(QString());
        }
        // Only the first unknown option is reported, with the dashes its length suggests: "x" is
        // shown as "-x", "foo" as "--foo".
        const QString name = unknown.first();
        return usageError(
            startTexts::UnknownOption.arg(QLatin1String(name.size() == 1 ? "-" : "--") + name));
    }
    // Help is checked before version, and both before the file count, so "--help a b" prints the
    // help and returns 0.
    if (parser.isSet(help)) {
        print(stdout, startTexts::Help);
        return 0;
    }
    if (parser.isSet(showVersion)) {
        print(stdout, startTexts::Version.arg(version));
        return 0;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1)
        return usageError(startTexts::TooManyFiles);
    // With no file given, value(0) yields an empty string instead of failing. The members are set
    // only on this path; the earlier returns leave them as they were.
    file = files.value(0);
    recoverOnly = parser.isSet(recover);
    return std::nullopt;
}

} // namespace papyrant
