#pragma once

#include <QLabel>

#include <cstdint>

class QStatusBar;

namespace lumagrid {

class CLumagridDoc;

// A status-bar field that says when the output's datagrams are not going out (a cable pulled, an
// adapter gone): the sender keeps trying every period, and this field shows the failure, with the
// system's reason, for as long as sends keep failing. Empty while everything goes out.
// User-interface thread only; it reads the document's output counters every half second.
class SendFailureWatch : public QLabel {
    Q_OBJECT

public:
    SendFailureWatch(CLumagridDoc& document, QStatusBar* statusBar);

    // Looks at the counters now (the timer calls it; tests call it to skip the wait).
    void Check();

private:
    CLumagridDoc& document_;
    std::uint64_t failed_ = 0;
    std::uint64_t sent_ = 0;
};

} // namespace lumagrid
