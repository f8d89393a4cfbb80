#pragma once
// The designer's list of data fields; a field dragged from it into a band becomes a field item.

#include <QListWidget>

namespace tabulon::report {

inline constexpr char kFieldMimeType[] = "application/x-tabulon-report-field";

class FieldListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit FieldListWidget(QWidget *parent = nullptr);
    void setFields(const QStringList &fields);
    QStringList fields() const;

protected:
    QMimeData *mimeData(const QList<QListWidgetItem *> &items) const override;
    QStringList mimeTypes() const override;
};

} // namespace tabulon::report
