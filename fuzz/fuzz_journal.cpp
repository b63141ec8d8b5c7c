// Any bytes through the journal reader and its replay: no crash, no leak, and what it reads is
// what it would write. Each intact edit, many replacements at once too, is written again and
// read back the same, and so is the mark of a save that ends it.
#include "journal/journalformat.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace papyrant;
using namespace papyrant::journal;

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "violated: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    std::optional<Contents> contents = read(bytes);
    if (!contents)
        return 0;
    check(contents->intactBytes <= bytes.size(), "intact part within the bytes");
    check(contents->baseBytes > Magic.size() && contents->baseBytes <= contents->intactBytes,
          "base within the intact part");
    check(contents->damaged == (contents->intactBytes < bytes.size()), "damage means a rest");

    // Written again, the base and the edits read back the same.
    QByteArray again = encodeBase(contents->base, &contents->text);
    for (const Edit& edit : contents->edits) {
        if (edit.scattered)
            appendScattered(again, *edit.scattered);
        else
            appendEdit(again, edit.from, edit.removed, edit.inserted);
    }
    if (contents->saved)
        appendSaved(again, *contents->saved);
    std::optional<Contents> reread = read(again);
    check(reread.has_value(), "own output readable");
    check(reread->base == contents->base, "same base");
    check(reread->text.text() == contents->text.text(), "same base text");
    check(reread->edits.size() == contents->edits.size() && !reread->damaged, "same edits");
    check(reread->saved == contents->saved, "same mark of a save");
    // A mark counts only as the last thing intact: an edit after it takes it back.
    if (contents->saved) {
        appendEdit(again, 0, 0, u"x");
        check(!read(again)->saved, "an edit after the mark");
    }
    for (size_t i = 0; i < contents->edits.size(); ++i) {
        const Edit& a = contents->edits[i];
        const Edit& b = reread->edits[i];
        check(bool(a.scattered) == bool(b.scattered), "same kind of edit");
        if (a.scattered)
            check(a.scattered->from() == b.scattered->from() &&
                      a.scattered->removedLength() == b.scattered->removedLength() &&
                      a.scattered->insertedLength() == b.scattered->insertedLength(),
                  "same replacements");
    }

    const qsizetype applied = replay(contents->text, contents->edits);
    check(applied >= 0 && applied <= qsizetype(contents->edits.size()), "replay count");
    return 0;
}
