#pragma once

// The German prose-like text that the benchmarks open and save: words with a few umlauts and
// "ß", lines of about 66 bytes in UTF-8 (about 65 characters) ended by LF. The same seed gives
// the same text, so figures of different programs are taken on the same file.

#include <QRandomGenerator>
#include <QString>

namespace benchtext {

inline const char16_t* const* germanWords() {
    static const char16_t* const words[] = {u"und",       u"der",    u"die",    u"Text",  u"Datei",
                                            u"über",      u"Größe",  u"schön",  u"Zeile", u"lesen",
                                            u"schreiben", u"Editor", u"Wörter", u"ein",   u"mit",
                                            u"für",       u"Papier", u"Straße", u"auch",  u"wird"};
    return words;
}
constexpr int GermanWordCount = 20;

inline QString germanText(int lines, quint32 seed = 2020) {
    const char16_t* const* words = germanWords();
    QRandomGenerator random(seed);
    QString text;
    text.reserve(qsizetype(lines) * 66);
    for (int line = 0; line < lines; ++line) {
        qsizetype bytes = 0;
        for (;;) {
            const QString word = QString::fromUtf16(words[random.bounded(GermanWordCount)]);
            text += word;
            bytes += word.toUtf8().size();
            if (bytes >= 60)
                break;
            text += u' ';
            ++bytes;
        }
        text += u'\n';
    }
    return text;
}

} // namespace benchtext
