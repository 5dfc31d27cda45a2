#pragma once

// The engineer dialog that F10 opens from a live camera view: five sliders for the sensor parameter
// set, the choice between the automatic ("+a") and the manual ("M") threshold, Reset to the first-run
// values, and a raw register write (address in hexadecimal, value in decimal) below the dialog's
// first height. Every change leaves as a signal; the alignment window that opened the dialog relays
// it to the engine with its camera number.
//
// A register write whose texts are not numbers or are out of range is refused here, with a warning
// box, and nothing is sent: the frame carries one address byte and one value byte, and a cut-down
// or zeroed value would reach the sensor unnoticed. Empty texts pass on; the engine ignores them.
//
// Threading: GUI thread only. Ownership: the alignment window that made the dialog deletes it.

#include <memory>

#include <QDialog>
#include <QPointer>
#include <QString>

class QMessageBox;

namespace Ui {
class EngineerMode;
}

// The sensor parameter set: ints 0-255; thresstatus 0 automatic threshold, 1 manual threshold.
struct SensorValues {
    int contrast = 0;
    int contrast2 = 0;
    int gain = 0;
    int threshold = 0;
    int manualthreshold = 0;
    int thresstatus = 0;

    // The values of a first run, which Reset restores.
    static SensorValues firstRun() { return SensorValues{40, 60, 30, 88, 88, 0}; }
    bool operator==(const SensorValues&) const = default;
};

class EngineerMode : public QDialog {
    Q_OBJECT

public:
    explicit EngineerMode(QWidget* parent = nullptr);
    ~EngineerMode() override;

    // The values the dialog starts from; initSensorParameters puts them into the form.
    void setSensorValues(const SensorValues& values) { m_values = values; }
    SensorValues sensorValues() const { return m_values; }
    void initSensorParameters();

    // The texts of the last Send.
    QString addressText() const { return m_address; }
    QString valueText() const { return m_value; }

public slots:
    void valueConChange();
    void valueCon2Change();
    void valueGainChange();
    void valueThresholdChange();
    void valueManualThresholdChange();
    void clickOk();
    void clickReset();
    void clickSend();
    void clickTA();
    void clickMT();

signals:
    void parameterChange(int thresstatus, int contrast, int contrast2, int gain, int threshold, int manualthreshold);
    void parameterSend(QString addr, QString value);

private:
    void emitParameterChange();
    // Checks the radio button of a thresstatus of 0 or 1 and enables the matching threshold slider.
    void showThresholdChoice(int thresstatus);
    void showValues();
    void showRefusal(const QString& reason);

    SensorValues m_values;
    QString m_address;
    QString m_value;
    std::unique_ptr<Ui::EngineerMode> ui;
    QPointer<QMessageBox> m_refusal;  // child of this dialog, deleted when closed
};
