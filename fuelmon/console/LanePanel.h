#pragma once

#include <QFrame>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace fuelmon {

// The look of the counts of loadings waiting for the database: they must stand out.
QString WaitingStyle();

// One lane of the console: its label, the reading display En, the choice boxes Cn1
// (customer), Cn2 (product), Cn3 (mode) and Cn4 (direction), the total display Dn, the
// state of the lane's port, the count of received lines dropped as no reply and the
// control that starts a poll burst.
class LanePanel : public QFrame
{
    Q_OBJECT

public:
    LanePanel(int lane, QWidget* parent = nullptr);

    int Lane() const { return lane_; }

    QLineEdit* Reading() const { return reading_; }      // En
    QComboBox* Choice(int which) const;                  // Cn1 ... Cn4 (which = 1 ... 4)
    QLineEdit* Total() const { return total_; }          // Dn
    QLabel* PortState() const { return portState_; }     // PortStaten
    QLabel* DroppedLines() const { return dropped_; }    // Droppedn, hidden while none
    QLabel* WaitingLoadings() const { return waiting_; } // Waitingn, hidden while none
    QPushButton* StartControl() const { return start_; } // Startn

    // Shows a text in a choice box, also one that is not in its list.
    static void ShowChoice(QComboBox* box, const QString& text);

    // Shows how many received lines the lane's link dropped because they were no reply.
    void ShowDroppedLines(int count);

    // Shows how many of the lane's loadings wait in the local journal for the
    // database, and the reason the database gave for refusing one (if it did).
    void ShowWaiting(int count, const QString& refusal);

signals:
    void StartRequested(int lane);

private:
    QComboBox* MakeChoice(int which);

    int lane_;
    QLineEdit* reading_ = nullptr;
    QComboBox* choices_[4] = {};
    QLineEdit* total_ = nullptr;
    QLabel* portState_ = nullptr;
    QLabel* dropped_ = nullptr;
    QLabel* waiting_ = nullptr;
    QPushButton* start_ = nullptr;
};

} // namespace fuelmon
