// Another program pasting: prints the size in bytes and the MD5 of the clipboard's text as UTF-8
// ("0 -" when it offers none), then ends; `--selection` reads the X selection instead. Run on
// the X server of a real-window test.
#include <QClipboard>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QMimeData>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // With --selection: the X selection, what middle-button paste gives.
    const bool selection = argc > 1 && QByteArray(argv[1]) == "--selection";
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(
        selection ? QClipboard::Selection : QClipboard::Clipboard);
    const QByteArray text = data && data->hasText() ? data->text().toUtf8() : QByteArray();
    if (text.isEmpty())
        std::printf("0 -\n");
    else
        std::printf("%lld %s\n", static_cast<long long>(text.size()),
                    QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex().constData());
    return 0;
}
