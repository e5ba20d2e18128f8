#pragma once

#include <QString>

#include <algorithm>

namespace lumagrid::ui {

// Reads a typed number as the C library's atoi does: leading blanks, a sign, then digits up to the first
// other character; 0 without digits. The value is held within ±1,000,000 instead of overflowing, far
// outside every range a box of the windows accepts, so that the caller's own clamp decides.
inline int LeadingInteger(const QString& text) {
    qsizetype at = 0;
    while (at < text.size() && (text[at] == u' ' || text[at] == u'\t')) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
        negative = text[at] == u'-';
        ++at;
    }
    long long value = 0;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
        value = std::min(value * 10 + (text[at].unicode() - u'0'), 1'000'000LL);
    }
    return static_cast<int>(negative ? -value : value);
}

} // namespace lumagrid::ui
