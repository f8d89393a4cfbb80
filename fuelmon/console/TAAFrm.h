#pragma once

#include "fuelmon/console/LoadingRecords.h"
#include "fuelmon/link/LoadingWatch.h"
#include "fuelmon/link/PortNames.h"

#include <QDialog>

#include <array>

class AppHost;
class DataSetModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTableView;
class QTimer;

namespace fuelmon {
class LanePanel;
class LoadingKeeper;
class MeterLink;
class RecordShading;
}

// The lane console "付油监控": twenty loading lanes with their meter readings, the
// operator's choices and running totals, a loading watch per lane that records an
// abnormal loading, and the newest loading records. Built afresh at every opening;
// choices and totals live in Option.ini between openings.
class TAAFrm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int WatchIntervalMs = 1000;
    static constexpr int WatchRecordTick = fuelmon::LoadingWatch::RecordTick; // the watch's test is made at this tick
    static constexpr int GridRowLimit = 10000;

    explicit TAAFrm(AppHost& host, QWidget* parent = nullptr);
    ~TAAFrm() override;

    fuelmon::LanePanel* Lane(int lane) const;
    QLineEdit* E(int lane) const;            // reading display
    QComboBox* C(int lane, int which) const; // choice boxes, which = 1 ... 4
    QLineEdit* D(int lane) const;            // total display
    QTimer* WatchTimer(int lane) const;      // Timer1 ... Timer20
    int WatchCounter(int lane) const;
    fuelmon::MeterLink* Link() const { return link_; }
    // The loadings kept in the local journal until the database holds them.
    fuelmon::LoadingKeeper* Keeper() const { return keeper_; }
    QLabel* WaitingTotal = nullptr;          // how many loadings wait, in total
    QTableView* DBGrid1 = nullptr;
    QTabWidget* PageControl1 = nullptr;

    // Records a loading of the lane (its number as text) with the remark: it is kept in
    // the local journal first, then stored in the database (or waits there while the
    // database does not answer), and the reading is added to the lane total. A refusal
    // of the database is reported and the loading stays in the journal. False, with the
    // total as it was, only when the loading could be kept nowhere.
    bool RecordLoading(const QString& laneNumber, const QString& remark);

    // Runs a lookup statement: one row sets the box to its name, no row asks whether to
    // add a word, several rows (or adding) go through the vocabulary picker.
    void PickVocabulary(QComboBox* box, const QString& statement, const QString& nameColumn,
                        const QString& typedText);

public slots:
    // One tick of a lane's watch timer; `Sender` is the timer.
    void Timer1Timer(QObject* Sender);

    // Leaving a customer, product or mode box; `Sender` is the box.
    void C11Exit(QObject* Sender);
    void C12Exit(QObject* Sender);
    void C13Exit(QObject* Sender);

    // The lane panel's start control: opens the lane's port again where it is allowed
    // and not open, then starts a poll burst.
    void StartLane(int lane);

protected:
    // Every way of closing (close box, Esc, code) asks first and then runs the close
    // sequence; a cancelled question or a failed save keeps the console open.
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppHost& m_host;
    void BuildWindow();
    void FormCreate();
    bool FormCloseQuery();
    bool FormClose();

    QString OptionIniPath() const;
    void FillList(QComboBox* box, const QString& statement, const QString& column);
    void OpenRecords();
    void LookupOnExit(QObject* Sender, int which);
    int LaneOfWatchTimer(const QObject* timer) const;
    void ShowWaiting();

    std::array<fuelmon::LanePanel*, fuelmon::LaneCount> lanes_{};
    std::array<QTimer*, fuelmon::LaneCount> watchTimers_{};
    std::array<fuelmon::LoadingWatch, fuelmon::LaneCount> watches_{};
    fuelmon::MeterLink* link_ = nullptr;
    fuelmon::LoadingKeeper* keeper_ = nullptr;
    bool extension_ = false;
    bool closed_ = false;

    fuelmon::LoadingRecords records_;     // lookups and inserts (ADOQuery1)
    DataSetModel* ADOQuery2 = nullptr;    // the record grid
    fuelmon::RecordShading* shading_ = nullptr;
    int weightColumn_ = -1;
};
