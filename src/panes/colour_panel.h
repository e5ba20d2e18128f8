#pragma once

#include "panes/light_rows.h"

#include <QGroupBox>
#include <QSlider>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lumagrid {

class CLumagridDoc;
class CSkinColorButton;

// A colour slider that also reports what a trackbar reports and a plain slider does not: the end of a
// tracking (the mouse button or a key is released, the wheel turned) and the release of the mouse capture.
class PanelSlider : public QSlider {
    Q_OBJECT

public:
    explicit PanelSlider(QWidget* parent = nullptr);

signals:
    void trackingEnded();
    void captureReleased();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

// The group "Setting" of the light list pane: the colour sliders and edits with GRAY and the colour
// button, the scope radios, the four-colour controls, the automatic test's controls and the four paint
// buttons. It keeps the sliders, edits and four-colour controls consistent and says when the operator
// changed the colour (panelColourChanged); the pane queues the colour and runs the buttons and the test.
// The control ids are the controls' object names; each control's accessible name comes from its label.
// User-interface thread only.
class CColourPanel : public QGroupBox {
    Q_OBJECT

public:
    // Control ids of the form.
    static constexpr int kIdGroup = 1009;
    static constexpr int kIdSliderR = 1010, kIdSliderG = 1012, kIdSliderB = 1014, kIdSliderW = 1016;
    static constexpr int kIdEditR = 1008, kIdEditG = 1013, kIdEditB = 1015, kIdEditW = 1022;
    static constexpr int kIdGray = 1023;
    static constexpr int kIdColorButton = 1019;
    static constexpr int kIdSelectedRows = 1017, kIdAllRows = 1018;
    static constexpr int kIdClear = 1020, kIdCurrentPort = 1021, kIdCurrentController = 1024, kIdAll = 1025;
    static constexpr int kIdFourColour = 1026, kIdModeList = 1027;
    static constexpr int kIdChannelR = 1028, kIdChannelG = 1029, kIdChannelB = 1030, kIdChannelW = 1031;
    static constexpr int kIdSpeed = 1032, kIdStartStop = 1033, kIdRoundTrip = 1034, kIdSpeedLabel = 1035;
    static constexpr int kChannelCount = 4; // red, green, blue, white, in this order everywhere

    // Builds the controls at the form's positions; `origin` is the group's top-left in the form.
    CColourPanel(CLumagridDoc& document, const QPoint& origin, QWidget* parent);

    // Once the group has its place: every button, check box and radio button is widened to its text.
    void FitButtonTexts();

    // The colour panel's part of the pane's initial update: edits "0", the colour button black, the
    // mode list filled with its eleven items, item 0 selected and disabled. Slider positions, GRAY, the
    // four-colour box and the output's four-colour settings stay as they are.
    void InitialUpdatePanel();
    // The automatic test's part: channels R, G and B checked, speed range 0 to 25 at 15, label "20".
    void InitialUpdateChase();

    // Sliders and edits show the four bytes of `color`; nothing is applied, the colour button stays.
    void SetPanelColor(LightColor color);
    // Sets one channel's slider and edit (the automatic test's step).
    void SetChannel(int channel, int level);
    // The panel's colour from the slider positions. With GRAY the red, green and blue sliders and edits
    // first take the white value. The colour button shows the red, green and blue of the result.
    LightColor ComposePanelColor();
    // Red, green and blue from a picked colour into their sliders and edits; white keeps its value.
    void ShowPickedColor(const QColor& color);
    // Whether "列表选中项" is checked: colours then go to the selected rows only.
    bool selectedRowsScope() const;
    // Which channels the automatic test ramps (their check boxes, in channel order).
    bool channelChecked(int channel) const;

    QSlider* slider(int channel) const { return sliders_[static_cast<std::size_t>(channel)]; }
    QLineEdit* edit(int channel) const { return edits_[static_cast<std::size_t>(channel)]; }
    QCheckBox* gray() const { return gray_; }
    CSkinColorButton* colorButton() const { return colorButton_; }
    QRadioButton* selectedRadio() const { return selectedRadio_; }
    QRadioButton* allRadio() const { return allRadio_; }
    QCheckBox* fourColour() const { return fourColour_; }
    QComboBox* modeList() const { return modeList_; }
    QCheckBox* channelBox(int channel) const { return channelBoxes_[static_cast<std::size_t>(channel)]; }
    QCheckBox* roundTrip() const { return roundTrip_; }
    QSlider* speed() const { return speed_; }
    QLabel* speedLabel() const { return speedLabel_; }
    QPushButton* startStop() const { return startStop_; }
    QPushButton* clearButton() const { return clear_; }
    QPushButton* currentPortButton() const { return currentPort_; }
    QPushButton* currentControllerButton() const { return currentController_; }
    QPushButton* allButton() const { return all_; }

signals:
    // The operator changed the colour with a slider or an edit: the pane queues the panel's colour with
    // this refreshList (1 when the change is complete, so that the list repaints its rows).
    void panelColourChanged(int refreshList);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildColourControls();
    void BuildScopeAndModeControls();
    void BuildChaseControls();
    void BuildPaintButtons();
    QRect At(int left, int top, int width, int height) const;
    int ChannelOfEdit(const QObject* edit) const;
    void OnSliderAction(int channel);
    void OnEditFocusLost(int channel);
    void OnFourColourClicked(bool checked);
    void OnModeChosen();

    CLumagridDoc& document_; // the four-colour controls set its output's mode
    QPoint origin_;
    std::array<PanelSlider*, kChannelCount> sliders_{};
    std::array<QLineEdit*, kChannelCount> edits_{};
    QCheckBox* gray_ = nullptr;
    CSkinColorButton* colorButton_ = nullptr;
    QRadioButton* selectedRadio_ = nullptr;
    QRadioButton* allRadio_ = nullptr;
    QCheckBox* fourColour_ = nullptr;
    QComboBox* modeList_ = nullptr;
    std::array<QCheckBox*, kChannelCount> channelBoxes_{};
    QCheckBox* roundTrip_ = nullptr;
    QSlider* speed_ = nullptr;
    QLabel* speedLabel_ = nullptr;
    QPushButton* startStop_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* currentPort_ = nullptr;
    QPushButton* currentController_ = nullptr;
    QPushButton* all_ = nullptr;
};

} // namespace lumagrid
