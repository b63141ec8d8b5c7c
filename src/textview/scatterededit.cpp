/*
 * Replays a packed edit piece by piece, giving the visitor each gap, removed count and inserted
 * units.
 */
#include "textbuffer.h"

namespace papyrant {

void ScatteredEdit::forEach(
    const std::function<void(qsizetype gap, qsizetype removed, QStringView inserted)>& visit)
    const {
    qsizetype unitsAt = 0;
    QStringView last;
    for (const Piece& piece : m_pieces) {
        const qsizetype inserted = piece.inserted & MaxCount;
        // With SameUnits set, the piece repeats the last inserted units, so unitsAt stays put.
        if (inserted > 0 && !(piece.inserted & SameUnits)) {
            last = QStringView(m_units.data() + unitsAt, inserted);
            unitsAt += inserted;
        }
        visit(piece.gap, piece.removed & MaxCount, inserted > 0 ? last : QStringView());
    }
}

} // namespace papyrant
