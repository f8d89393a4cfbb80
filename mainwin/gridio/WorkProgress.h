#pragma once

#include <QElapsedTimer>
#include <QString>
#include <memory>

class QProgressDialog;
class QWidget;

// Progress of a long export or import: a window-modal progress dialog that
// appears only once the work has lasted a moment or passed a few thousand
// rows, so short work shows nothing. Without a parent it never shows.
class WorkProgress {
public:
    WorkProgress(QWidget* parent, const QString& title, const QString& label, int total = 0);
    ~WorkProgress();

    // Rows done so far; shows the dialog when the work has become long, and
    // keeps it painted and its Cancel button working. Cheap to call often: the
    // dialog is brought up to date a few times a second.
    void tick(int done);
    // Shows the dialog at once (before one long step that cannot tick).
    void showNow();
    void setLabel(const QString& label);
    void setTotal(int total);
    int total() const { return m_total; }
    bool cancelled() const;
    // Closes the dialog before the work's result is shown.
    void finish();

private:
    void ensureDialog();

    QWidget* m_parent;
    QString m_title;
    QString m_label;
    int m_total;
    QElapsedTimer m_clock;
    qint64 m_shownAt = -1;   // m_clock's time of the last update of the dialog
    std::unique_ptr<QProgressDialog> m_dialog;
};
