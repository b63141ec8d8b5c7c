#pragma once

#include "pagemodel.h"

#include <QByteArray>
#include <QList>
#include <optional>

namespace papyrant::report {

// The page file (".rpf"): the prepared pages as UTF-8 JSON, lines kept with their fields
// unreplaced, so a reader can show them exactly as the preview does. See README.md.
namespace PageFile {

inline constexpr const char* Format = "papyrant-pages";
inline constexpr int Version = 1;

QByteArray write(const QList<Page>& pages, const Fields& storeFields);

struct Contents {
    QList<Page> pages;
    Fields storeFields;
};
// Empty when the bytes are not a page file of a version this program knows.
std::optional<Contents> read(const QByteArray& bytes);

} // namespace PageFile

} // namespace papyrant::report
