#include "windowplacement.h"

#include <QtGlobal>

#include <algorithm>
#include <vector>

namespace papyrant {

namespace {

// Stored values may be anywhere in the 32-bit range: edges are computed in 64 bits.
struct Span {
    qint64 begin; // first pixel
    qint64 end;   // one past the last
};

// The pixels of the top edge that lie inside one of the work areas, screens that overlap
// (mirrored ones) counted once.
qint64 topEdgeOnScreens(const QRect& outer, const QList<QRect>& workAreas) {
    const qint64 top = outer.y();
    const Span edge{outer.x(), outer.x() + std::max<qint64>(outer.width(), 1)};
    std::vector<Span> inside;
    for (const QRect& area : workAreas) {
        if (area.isEmpty() || top < area.y() || top >= qint64(area.y()) + area.height())
            continue;
        const Span part{std::max<qint64>(edge.begin, area.x()),
                        std::min<qint64>(edge.end, qint64(area.x()) + area.width())};
        if (part.begin < part.end)
            inside.push_back(part);
    }
    std::sort(inside.begin(), inside.end(),
              [](const Span& a, const Span& b) { return a.begin < b.begin; });
    qint64 covered = 0, reached = edge.begin;
    for (const Span& part : inside) {
        const qint64 from = std::max(part.begin, reached);
        if (part.end > from) {
            covered += part.end - from;
            reached = part.end;
        }
    }
    return covered;
}

} // namespace

QRect reachableBounds(const QRect& outer, const QList<QRect>& workAreas) {
    if (workAreas.isEmpty() || workAreas.first().isEmpty())
        return outer;
    const qint64 needed = std::clamp<qint64>(outer.width(), 1, ReachableTopEdge);
    if (topEdgeOnScreens(outer, workAreas) >= needed)
        return outer;
    const QRect& primary = workAreas.first();
    const int width = std::min(outer.width(), primary.width());
    const int height = std::min(outer.height(), primary.height());
    // Into the area by the shortest way: each edge only as far as it must go.
    const auto into = [](qint64 position, qint64 size, qint64 areaStart, qint64 areaSize) {
        return int(
            std::clamp(position, areaStart, areaStart + areaSize - std::max<qint64>(size, 0)));
    };
    return QRect(into(outer.x(), width, primary.x(), primary.width()),
                 into(outer.y(), height, primary.y(), primary.height()), width, height);
}

} // namespace papyrant
