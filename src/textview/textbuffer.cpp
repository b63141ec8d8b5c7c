#include "textbuffer.h"

#include <algorithm>

namespace papyrant {

// A first, plain form: one string and a list of paragraph starts, built again after an edit.
struct TextBuffer::Data {
    QString text;
    mutable std::vector<qsizetype> starts; // empty when stale
    const std::vector<qsizetype>& paragraphStarts() const {
        if (starts.empty()) {
            starts.push_back(0);
            for (qsizetype i = 0; i < text.size(); ++i)
                if (text.at(i) == u'\n')
                    starts.push_back(i + 1);
        }
        return starts;
    }
};

TextBuffer::TextBuffer() : d(std::make_unique<Data>()) {}
TextBuffer::~TextBuffer() = default;
TextBuffer::TextBuffer(TextBuffer&&) noexcept = default;
TextBuffer& TextBuffer::operator=(TextBuffer&&) noexcept = default;

TextBuffer TextBuffer::fromText(QStringView text) {
    TextBuffer buffer;
    buffer.d->text = text.toString();
    return buffer;
}

qsizetype TextBuffer::length() const {
    return d->text.size();
}

qsizetype TextBuffer::paragraphCount() const {
    return qsizetype(d->paragraphStarts().size());
}

qsizetype TextBuffer::paragraphStart(qsizetype paragraph) const {
    return d->paragraphStarts().at(size_t(paragraph));
}

qsizetype TextBuffer::paragraphLength(qsizetype paragraph) const {
    const auto& starts = d->paragraphStarts();
    const qsizetype end = size_t(paragraph + 1) < starts.size() ? starts[size_t(paragraph + 1)] - 1
                                                                : d->text.size();
    return end - starts.at(size_t(paragraph));
}

qsizetype TextBuffer::paragraphAt(qsizetype position) const {
    const auto& starts = d->paragraphStarts();
    return qsizetype(std::upper_bound(starts.begin(), starts.end(), position) - starts.begin()) - 1;
}

char16_t TextBuffer::at(qsizetype position) const {
    return d->text.at(position).unicode();
}

QString TextBuffer::text(qsizetype from, qsizetype count) const {
    return d->text.mid(from, count);
}

void TextBuffer::forEachPiece(qsizetype from, qsizetype count,
                              const std::function<bool(QStringView)>& visit) const {
    if (count > 0)
        visit(QStringView(d->text).mid(from, count));
}

void TextBuffer::insert(qsizetype position, QStringView text) {
    d->text.insert(position, text);
    d->starts.clear();
}

void TextBuffer::remove(qsizetype position, qsizetype count) {
    d->text.remove(position, count);
    d->starts.clear();
}

void TextBuffer::clear() {
    d->text.clear();
    d->starts.clear();
}

struct TextBufferBuilder::Data {
    QString text;
    qsizetype used = 0;
};

TextBufferBuilder::TextBufferBuilder() : d(std::make_unique<Data>()) {}
TextBufferBuilder::~TextBufferBuilder() = default;

void TextBufferBuilder::reserve(qsizetype units) {
    d->text.reserve(units);
}

char16_t* TextBufferBuilder::space(qsizetype units) {
    if (d->text.size() < d->used + units)
        d->text.resize(d->used + units);
    return reinterpret_cast<char16_t*>(d->text.data()) + d->used;
}

void TextBufferBuilder::commit(qsizetype units) {
    d->used += units;
}

void TextBufferBuilder::append(QStringView text) {
    std::copy(text.begin(), text.end(), reinterpret_cast<QChar*>(space(text.size())));
    commit(text.size());
}

qsizetype TextBufferBuilder::length() const {
    return d->used;
}

TextBuffer TextBufferBuilder::take() {
    d->text.truncate(d->used);
    TextBuffer buffer;
    buffer.d->text = std::move(d->text);
    d->text = QString();
    d->used = 0;
    return buffer;
}

} // namespace papyrant
