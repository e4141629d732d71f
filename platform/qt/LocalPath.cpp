/*
 * Converts file names between bytes and UTF-16 so that a round trip gives the same bytes. Valid
 * sequences go through Qt's converter, and stray bytes travel as lone low surrogates. For example,
 * 61 E9 62 becomes U+0061 U+DCE9 U+0062 and comes back as 61 E9 62.
 */
#include "platform/qt/LocalPath.h"

#include "platform/Utf8.h"

namespace platform::qt {

QString PathToQString(const std::string& path) {
    QString out;
    out.reserve(static_cast<qsizetype>(path.size()));
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t n = Utf8SequenceLength(path, at);
        if (n == 0) {
            out += QChar(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(path[at])));
            ++at;
        } else {
            out += QString::fromUtf8(path.data() + at, static_cast<qsizetype>(n));
            at += n;
        }
    }
    return out;
}

std::string PathFromQString(const QString& path) {
    std::string out;
    qsizetype run = 0;  // start of the text not yet converted
    auto flush = [&](qsizetype end) {
        if (end > run) out += path.mid(run, end - run).toUtf8().toStdString();
    };
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path[i].unicode();
        // The low half of a real pair can fall in the escape range: U+1F480 is D83D DC80, and
        // without this skip its second half would become the byte 80.
        if (QChar::isHighSurrogate(c) && i + 1 < path.size() && QChar::isLowSurrogate(path[i + 1].unicode())) {
            ++i;  // a pair: one code point beyond the first plane
            continue;
        }
        if (c >= 0xDC80 && c <= 0xDCFF) {
            flush(i);
            out += static_cast<char>(c - 0xDC00);
            run = i + 1;
        }
    }
    flush(path.size());
    return out;
}

}  // namespace platform::qt
