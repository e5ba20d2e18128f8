#pragma once

#include <QPointer>
#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lumagrid {

// The settings panel across the top of the grey-level test window: controller and channel counts, the
// stepping test's mode, interval and step with start/stop, "选中所有", "归零" and "最大". Every request is
// posted to the test window (the panel's parent) as one of the UM_* messages; the panel itself changes no
// level. The control ids are the object names; each control's accessible name is its text or, for the
// boxes, its label's text, and each label is its box's buddy. User-interface thread only.
class SettingPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int kIdControllerLabel = 1037, kIdControllerBox = 1036;
    static constexpr int kIdChannelLabel = 1038, kIdChannelBox = 1039;
    static constexpr int kIdCheckAll = 1057, kIdTestGroup = 1044;
    static constexpr int kIdChannelByChannel = 1045, kIdAllChannels = 1054;
    static constexpr int kIdIntervalLabel = 1052, kIdInterval = 1047, kIdIntervalSpin = 1049;
    static constexpr int kIdPrecisionLabel = 1053, kIdPrecision = 1048, kIdPrecisionSpin = 1050;
    static constexpr int kIdStartStop = 1051, kIdZero = 1055, kIdMaximum = 1056;
    static constexpr int kMinInterval = 40, kMaxInterval = 60000;
    static constexpr int kMinPrecision = 1, kMaxPrecision = 256;

    // Counts outside the boxes' items (1 to 100 controllers, 1 to 256 channels) leave nothing selected.
    SettingPanel(int controllerCount, int channelCount, QWidget* parent);

    int testControllerCount() const { return testControllerCount_; }
    int testChannelCount() const { return testChannelCount_; }
    // The interval and step as last taken from their boxes by a start or stop click.
    int intervalMs() const { return intervalMs_; }
    int precision() const { return precision_; }
    // Whether "逐通道" is chosen (else "所有通道").
    bool channelByChannel() const;
    // Shows "停止" while the test runs, "启动" otherwise.
    void ShowRunning(bool running);

    // Reads both boxes into intervalMs and precision, the interval first. A box without a whole number in
    // its range gets a message, the focus and its text selected, and false is returned; a valid interval
    // before an invalid step is kept.
    bool ExchangeData();

    QComboBox* controllerBox() const { return controllerBox_; }
    QComboBox* channelBox() const { return channelBox_; }
    QCheckBox* checkAll() const { return checkAll_; }
    QRadioButton* channelByChannelRadio() const { return channelByChannelRadio_; }
    QRadioButton* allChannelsRadio() const { return allChannelsRadio_; }
    QLineEdit* intervalEdit() const { return intervalEdit_; }
    QLineEdit* precisionEdit() const { return precisionEdit_; }
    QWidget* intervalSpin() const { return intervalSpin_; }
    QWidget* precisionSpin() const { return precisionSpin_; }
    QPushButton* startStopButton() const { return startStop_; }
    QPushButton* zeroButton() const { return zero_; }
    QPushButton* maximumButton() const { return maximum_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLayout* BuildCountControls();
    QWidget* BuildTestControls();
    QLayout* BuildStepBoxes(QWidget* group);
    QComboBox* CountBox(int id, const QString& name, int items, int chosen);
    QLabel* MakeLabel(int id, const QString& text, QWidget* buddy);
    QWidget* MakeSpin(int id, const QString& name, QLineEdit* edit, int low, int high, QWidget* parent);
    void Post(int message, int wParam);
    void OnControllerCountChosen();
    void OnChannelCountChosen();
    void OnStartStopClicked();
    bool TakeNumber(QLineEdit* edit, int low, int high, int& field);

    QPointer<QObject> window_;
    int testControllerCount_;
    int testChannelCount_;
    int intervalMs_ = kMinInterval;
    int precision_ = kMinPrecision;

    QComboBox* controllerBox_ = nullptr;
    QComboBox* channelBox_ = nullptr;
    QCheckBox* checkAll_ = nullptr;
    QRadioButton* channelByChannelRadio_ = nullptr;
    QRadioButton* allChannelsRadio_ = nullptr;
    QLineEdit* intervalEdit_ = nullptr;
    QLineEdit* precisionEdit_ = nullptr;
    QWidget* intervalSpin_ = nullptr;
    QWidget* precisionSpin_ = nullptr;
    QPushButton* startStop_ = nullptr;
    QPushButton* zero_ = nullptr;
    QPushButton* maximum_ = nullptr;
};

} // namespace lumagrid
