#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSlider;

namespace lumagrid {

// Where the controls of a channel strip sit, in the strip's pixels. Measuring fonts is the costly part of
// making a strip, so the list measures once and every strip of it shares the result.
struct StripGeometry {
    StripGeometry();

    QSize size;
    QRect selectBox;
    QRect nameLabel;
    QRect levelEdit;
    QRect coarseLabel;
    QRect coarseSlider;
    QRect fineLabel;
    QRect fineSlider;
};

// One strip of the channel list: the select box, the channel's name ("CH7"), its 16-bit level as a number
// and two sliders of 256 steps, coarse for the level's high byte and fine for its low byte. The operator's
// changes (a slider moved, the number box left) are posted as UM_SET_CHANNEL_LEVEL(channel, level) to the
// list; SetLevel, which the test window uses, posts nothing. The control ids are the object names.
//
// A strip makes its controls only when it first comes into view (the list calls Realize) or when one of
// them is asked for: a list of 256 strips then opens as fast as the dozen strips on the screen. Until then
// the level and the check state live in the strip's members, which are the truth either way.
// User-interface thread only.
class SliderBox : public QWidget {
    Q_OBJECT

public:
    static constexpr int kIdSelect = 1056;
    static constexpr int kIdName = 1042;
    static constexpr int kIdLevel = 1043;
    static constexpr int kIdCoarseLabel = 1040;
    static constexpr int kIdCoarse = 1038;
    static constexpr int kIdFineLabel = 1041;
    static constexpr int kIdFine = 1039;
    // The separator band across the top of every strip.
    static constexpr int kBandHeight = 5;

    // A strip for `channel` showing `level`; its messages go to `list`.
    SliderBox(int channel, std::uint16_t level, const StripGeometry& geometry, QObject* list,
              QWidget* parent);

    int channel() const { return channel_; }
    std::uint16_t channelLevel() const { return channelLevel_; }
    // Stores the level and shows it on both sliders and in the number box. Posts nothing and leaves the
    // grey-level buffer alone.
    void SetLevel(std::uint16_t level);
    bool IsChecked() const;
    void SetChecked(bool checked);

    // Makes the controls if they do not exist yet.
    void Realize();
    bool realized() const { return selectBox_ != nullptr; }

    // The controls (made on first use).
    QCheckBox* selectBox();
    QLabel* nameLabel();
    QLineEdit* levelEdit();
    QSlider* coarseSlider();
    QSlider* fineSlider();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RealizeSliders(const QString& name, std::uint16_t level);
    void OnSliderMoved();
    void OnLevelEdited();
    void ShowSliders(int coarse, int fine);

    int channel_;
    std::uint16_t channelLevel_;
    bool checked_ = false;
    const StripGeometry& geometry_; // the list's, which outlives its strips
    QPointer<QObject> list_;
    QCheckBox* selectBox_ = nullptr;
    QLabel* nameLabel_ = nullptr;
    QLineEdit* levelEdit_ = nullptr;
    QSlider* coarse_ = nullptr;
    QSlider* fine_ = nullptr;
};

} // namespace lumagrid
